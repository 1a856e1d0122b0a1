-- Limited-count packages and limited-time entitlements: the purchase checks and balances.
-- SQLite's form of the triggers; postgresql/070_packages.sql holds their twins, one for one.

-- A purchase line is refused unless the card exists and is in use ("启用", not on leave), the goods exists, the
-- amount is not negative, the uses are a whole number above 0, the payment method is one of
-- the three, and "卡现金" finds enough stored value (compared in cents). "补卡转入" (nothing paid)
-- is the line a reissue writes to carry the old card's uses over to the new card.
CREATE TRIGGER tr_t_spxc_mx_check BEFORE INSERT ON t_spxc_mx
BEGIN
  SELECT RAISE(ABORT, '会员卡不存在') WHERE NOT EXISTS (SELECT 1 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '该卡没有启用') WHERE (SELECT state <> '启用' OR qjflag <> 0 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '项目不存在') WHERE NOT EXISTS (SELECT 1 FROM s_goods WHERE bh = new.spbh);
  SELECT RAISE(ABORT, '金额不能为负数') WHERE new.je IS NULL OR typeof(new.je) NOT IN ('integer', 'real') OR new.je < 0;
  SELECT RAISE(ABORT, '单价不能为负数') WHERE new.dj IS NULL OR typeof(new.dj) NOT IN ('integer', 'real') OR new.dj < 0;
  SELECT RAISE(ABORT, '数量必须大于0') WHERE new.sl IS NULL OR typeof(new.sl) <> 'integer' OR new.sl <= 0;
  SELECT RAISE(ABORT, '付款方式不对') WHERE new.fkfsh IS NULL OR (new.fkfsh NOT IN ('现金', '银行刷卡', '卡现金')
    AND NOT (new.fkfsh = '补卡转入' AND new.je = 0));
  SELECT RAISE(ABORT, '卡现金不足！，请选择其他付款方式')
   WHERE new.fkfsh = '卡现金' AND round((SELECT ye FROM s_card WHERE bh = new.bh) * 100) < round(new.je * 100);
  -- Without "计次卡次数累计" (parameter 20) a new purchase would replace the uses still paid for:
  -- refused while the card's balance for the goods is usable.
  SELECT RAISE(ABORT, '该项目还有未用完的次数，用完或到期后才能再次购置')
   WHERE ifnull((SELECT paramvalue FROM s_system_param WHERE sn = 20), '0') <> '1'
     AND EXISTS (SELECT 1 FROM t_spxc WHERE bh = new.bh AND spbh = new.spbh AND vm_xc_usable(sl, endrq) = 1);
END;

-- A purchase line pays from the stored value ("卡现金") and becomes the card's balance for the
-- goods. While the balance is usable the uses are added (the purchase check above lets that happen
-- only with "计次卡次数累计", parameter 20, on); the later end date then holds, no end date counting
-- as the latest. Otherwise (none yet, used up or run out) the line starts the balance anew: its
-- uses and its end date. The outcome never depends on when the lines were written.
CREATE TRIGGER tr_t_spxc_mx_post AFTER INSERT ON t_spxc_mx
BEGIN
  UPDATE s_card SET ye = round(ye - new.je, 2) WHERE bh = new.bh AND new.fkfsh = '卡现金';
  UPDATE s_card SET used = 1 WHERE bh = new.bh AND used = 0;
  UPDATE s_goods SET used = 1 WHERE bh = new.spbh AND used = 0;
  INSERT INTO t_spxc (bh, spbh, sl, tmpsl, endrq, rq, qsid, qsxs)
  VALUES (new.bh, new.spbh, new.sl, 0,
          CASE WHEN ifnull(new.endrq, '') = '' OR new.endrq LIKE '1900-01-01%' THEN NULL ELSE substr(new.endrq, 1, 10) END,
          new.rq, new.rowid, (SELECT ifnull(max(rowid), 0) FROM t_sale_mx))
  ON CONFLICT (bh, spbh) DO UPDATE SET
    sl = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1 THEN t_spxc.sl + excluded.sl ELSE excluded.sl END,
    endrq = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1
                 THEN CASE WHEN t_spxc.endrq IS NULL OR t_spxc.endrq LIKE '1900-01-01%' OR excluded.endrq IS NULL THEN NULL
                           WHEN excluded.endrq > t_spxc.endrq THEN excluded.endrq ELSE t_spxc.endrq END
                 ELSE excluded.endrq END,
    rq = excluded.rq,
    qsid = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1 THEN t_spxc.qsid ELSE excluded.qsid END,
    qsxs = CASE WHEN vm_xc_usable(t_spxc.sl, t_spxc.endrq) = 1 THEN t_spxc.qsxs ELSE excluded.qsxs END;
END;

-- A limited-time entitlement is refused like a purchase line, and also when the card already
-- holds one for the goods (even one that has run out: it is extended, not bought again) or the
-- end date is no date.
CREATE TRIGGER tr_t_spxs_check BEFORE INSERT ON t_spxs
BEGIN
  SELECT RAISE(ABORT, '会员卡不存在') WHERE NOT EXISTS (SELECT 1 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '该卡没有启用') WHERE (SELECT state <> '启用' OR qjflag <> 0 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '项目不存在') WHERE NOT EXISTS (SELECT 1 FROM s_goods WHERE bh = new.spbh);
  SELECT RAISE(ABORT, '该项目已经存在,请进行延时操作!') WHERE EXISTS (SELECT 1 FROM t_spxs WHERE bh = new.bh AND spbh = new.spbh);
  SELECT RAISE(ABORT, '有效日期不对') WHERE new.endrq IS NULL OR date(new.endrq) IS NULL;
  SELECT RAISE(ABORT, '金额不能为负数') WHERE new.je IS NULL OR typeof(new.je) NOT IN ('integer', 'real') OR new.je < 0;
  SELECT RAISE(ABORT, '付款方式不对') WHERE new.fkfsh IS NULL OR (new.fkfsh NOT IN ('现金', '银行刷卡', '卡现金')
    AND NOT (new.fkfsh = '补卡转入' AND new.je = 0));
  SELECT RAISE(ABORT, '卡现金不足！，请选择其他付款方式')
   WHERE new.fkfsh = '卡现金' AND round((SELECT ye FROM s_card WHERE bh = new.bh) * 100) < round(new.je * 100);
END;

CREATE TRIGGER tr_t_spxs_post AFTER INSERT ON t_spxs
BEGIN
  UPDATE s_card SET ye = round(ye - new.je, 2) WHERE bh = new.bh AND new.fkfsh = '卡现金';
  UPDATE s_card SET used = 1 WHERE bh = new.bh AND used = 0;
  UPDATE s_goods SET used = 1 WHERE bh = new.spbh AND used = 0;
END;
