-- Card services: whole cents of batch issues and reissues, cash withdrawals.
-- PostgreSQL's form of the triggers of sqlite/110_card_services.sql, one for one.

CREATE FUNCTION tr_s_card_sjje() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.sjje) = 0 OR NEW.sjje < 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_s_card_sjje_ins BEFORE INSERT ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_sjje();
CREATE TRIGGER tr_s_card_sjje_upd BEFORE UPDATE OF sjje ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_sjje();

CREATE FUNCTION tr_t_card_bf_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.ye) = 0 OR vm_cents(NEW.dzye) = 0 OR vm_cents(NEW.jf) = 0 OR vm_cents(NEW.ljjf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_card_bf_cents_ins BEFORE INSERT ON t_card_bf FOR EACH ROW EXECUTE FUNCTION tr_t_card_bf_cents();
CREATE TRIGGER tr_t_card_bf_cents_upd BEFORE UPDATE OF ye, dzye, jf, ljjf ON t_card_bf FOR EACH ROW EXECUTE FUNCTION tr_t_card_bf_cents();

-- A withdrawal row: checked, then taken from the stored value. A text for the amount is refused by
-- PostgreSQL itself when the row is built.
CREATE FUNCTION tr_t_card_qxj_check() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.je IS NULL THEN
    RAISE EXCEPTION '%', '取款金额不能为空';
  END IF;
  IF vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  IF NEW.je <= 0 THEN
    RAISE EXCEPTION '%', '取款金额必须大于0';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '输入卡号不存在！';
  END IF;
  IF (SELECT state <> '启用' OR qjflag <> 0 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '该卡没有启用';
  END IF;
  IF round((SELECT ye FROM s_card WHERE bh = NEW.bh) * 100) < round(NEW.je * 100) THEN
    RAISE EXCEPTION '%', '取款金额不能大于卡余额！';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_card_qxj_check BEFORE INSERT ON T_Card_qxj FOR EACH ROW EXECUTE FUNCTION tr_t_card_qxj_check();

CREATE FUNCTION tr_t_card_qxj_post() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET ye = round(ye - NEW.je, 2), used = 1 WHERE bh = NEW.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_card_qxj_post AFTER INSERT ON T_Card_qxj FOR EACH ROW EXECUTE FUNCTION tr_t_card_qxj_post();

CREATE FUNCTION tr_t_card_qxj_fixed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION '%', '取款记录不能修改';
END $$;
CREATE TRIGGER tr_t_card_qxj_fixed BEFORE UPDATE OF bh, je ON T_Card_qxj FOR EACH ROW EXECUTE FUNCTION tr_t_card_qxj_fixed();
