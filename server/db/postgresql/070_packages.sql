-- Limited-count packages and limited-time entitlements: the purchase checks and balances.
-- PostgreSQL's form of the triggers of sqlite/070_packages.sql, one for one.
--
-- A text in a number column is refused by PostgreSQL itself when the row is built, so the
-- typeof() tests of the SQLite form come down to the NULL tests here.

CREATE FUNCTION tr_t_spxc_mx_check() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '会员卡不存在';
  END IF;
  IF (SELECT state <> '启用' OR qjflag <> 0 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '该卡没有启用';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM s_goods WHERE bh = NEW.spbh) THEN
    RAISE EXCEPTION '%', '项目不存在';
  END IF;
  IF NEW.je IS NULL OR NEW.je < 0 THEN
    RAISE EXCEPTION '%', '金额不能为负数';
  END IF;
  IF NEW.dj IS NULL OR NEW.dj < 0 THEN
    RAISE EXCEPTION '%', '单价不能为负数';
  END IF;
  IF NEW.sl IS NULL OR NEW.sl <= 0 THEN
    RAISE EXCEPTION '%', '数量必须大于0';
  END IF;
  IF NEW.fkfsh IS NULL OR (NEW.fkfsh NOT IN ('现金', '银行刷卡', '卡现金') AND NOT (NEW.fkfsh = '补卡转入' AND NEW.je = 0)) THEN
    RAISE EXCEPTION '%', '付款方式不对';
  END IF;
  IF NEW.fkfsh = '卡现金' AND round((SELECT ye FROM s_card WHERE bh = NEW.bh) * 100) < round(NEW.je * 100) THEN
    RAISE EXCEPTION '%', '卡现金不足！，请选择其他付款方式';
  END IF;
  -- Without "计次卡次数累计" (parameter 20) a new purchase would replace the uses still paid for.
  IF ifnull((SELECT paramvalue FROM s_system_param WHERE sn = 20), '0') <> '1'
     AND EXISTS (SELECT 1 FROM t_spxc WHERE bh = NEW.bh AND spbh = NEW.spbh AND vm_xc_usable(sl, endrq) = 1) THEN
    RAISE EXCEPTION '%', '该项目还有未用完的次数，用完或到期后才能再次购置';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_spxc_mx_check BEFORE INSERT ON t_spxc_mx FOR EACH ROW EXECUTE FUNCTION tr_t_spxc_mx_check();

-- rowid: the row numbers of postgresql/990_rowid.sql.
CREATE FUNCTION tr_t_spxc_mx_post() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET ye = round(ye - NEW.je, 2) WHERE bh = NEW.bh AND NEW.fkfsh = '卡现金';
  UPDATE s_card SET used = 1 WHERE bh = NEW.bh AND used = 0;
  UPDATE s_goods SET used = 1 WHERE bh = NEW.spbh AND used = 0;
  INSERT INTO t_spxc (bh, spbh, sl, tmpsl, endrq, rq, qsid, qsxs)
  VALUES (NEW.bh, NEW.spbh, NEW.sl, 0,
          CASE WHEN ifnull(NEW.endrq, '') = '' OR NEW.endrq LIKE '1900-01-01%' THEN NULL ELSE substr(NEW.endrq, 1, 10) END,
          NEW.rq, NEW.rowid, (SELECT ifnull(max(rowid), 0) FROM t_sale_mx))
  ON CONFLICT (bh, spbh) DO UPDATE SET
    sl = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1 THEN t_spxc.sl + excluded.sl ELSE excluded.sl END,
    endrq = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1
                 THEN CASE WHEN t_spxc.endrq IS NULL OR t_spxc.endrq LIKE '1900-01-01%' OR excluded.endrq IS NULL THEN NULL
                           WHEN excluded.endrq > t_spxc.endrq THEN excluded.endrq ELSE t_spxc.endrq END
                 ELSE excluded.endrq END,
    rq = excluded.rq,
    qsid = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1 THEN t_spxc.qsid ELSE excluded.qsid END,
    qsxs = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1 THEN t_spxc.qsxs ELSE excluded.qsxs END;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_spxc_mx_post AFTER INSERT ON t_spxc_mx FOR EACH ROW EXECUTE FUNCTION tr_t_spxc_mx_post();

CREATE FUNCTION tr_t_spxs_check() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '会员卡不存在';
  END IF;
  IF (SELECT state <> '启用' OR qjflag <> 0 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '该卡没有启用';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM s_goods WHERE bh = NEW.spbh) THEN
    RAISE EXCEPTION '%', '项目不存在';
  END IF;
  IF EXISTS (SELECT 1 FROM t_spxs WHERE bh = NEW.bh AND spbh = NEW.spbh) THEN
    RAISE EXCEPTION '%', '该项目已经存在,请进行延时操作!';
  END IF;
  IF NEW.endrq IS NULL OR date(NEW.endrq) IS NULL THEN
    RAISE EXCEPTION '%', '有效日期不对';
  END IF;
  IF NEW.je IS NULL OR NEW.je < 0 THEN
    RAISE EXCEPTION '%', '金额不能为负数';
  END IF;
  IF NEW.fkfsh IS NULL OR (NEW.fkfsh NOT IN ('现金', '银行刷卡', '卡现金') AND NOT (NEW.fkfsh = '补卡转入' AND NEW.je = 0)) THEN
    RAISE EXCEPTION '%', '付款方式不对';
  END IF;
  IF NEW.fkfsh = '卡现金' AND round((SELECT ye FROM s_card WHERE bh = NEW.bh) * 100) < round(NEW.je * 100) THEN
    RAISE EXCEPTION '%', '卡现金不足！，请选择其他付款方式';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_spxs_check BEFORE INSERT ON t_spxs FOR EACH ROW EXECUTE FUNCTION tr_t_spxs_check();

CREATE FUNCTION tr_t_spxs_post() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET ye = round(ye - NEW.je, 2) WHERE bh = NEW.bh AND NEW.fkfsh = '卡现金';
  UPDATE s_card SET used = 1 WHERE bh = NEW.bh AND used = 0;
  UPDATE s_goods SET used = 1 WHERE bh = NEW.spbh AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_spxs_post AFTER INSERT ON t_spxs FOR EACH ROW EXECUTE FUNCTION tr_t_spxs_post();
