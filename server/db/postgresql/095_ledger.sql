-- The ledger's rules the database enforces: opening balances, whole cents, cards that cannot go.
-- PostgreSQL's form of the triggers of sqlite/095_ledger.sql, one for one.

CREATE FUNCTION tr_s_card_opening() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET qcye = NEW.ye, qcdzye = NEW.dzye, qcjf = NEW.jf, qcljjf = NEW.ljjf WHERE bh = NEW.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_opening AFTER INSERT ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_opening();

CREATE FUNCTION tr_s_card_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.ye) = 0 OR vm_cents(NEW.dzye) = 0 OR vm_cents(NEW.jf) = 0 OR vm_cents(NEW.ljjf) = 0 OR
     vm_cents(NEW.qcye) = 0 OR vm_cents(NEW.qcdzye) = 0 OR vm_cents(NEW.qcjf) = 0 OR
     vm_cents(NEW.qcljjf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_s_card_cents_ins BEFORE INSERT ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_cents();
CREATE TRIGGER tr_s_card_cents_upd BEFORE UPDATE OF ye, dzye, jf, ljjf, qcye, qcdzye, qcjf, qcljjf ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_cents();

CREATE FUNCTION tr_t_chzh_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.je) = 0 OR vm_cents(NEW.zhdje) = 0 OR vm_cents(NEW.jf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_chzh_cents_ins BEFORE INSERT ON t_chzh FOR EACH ROW EXECUTE FUNCTION tr_t_chzh_cents();
CREATE TRIGGER tr_t_chzh_cents_upd BEFORE UPDATE OF je, zhdje, jf ON t_chzh FOR EACH ROW EXECUTE FUNCTION tr_t_chzh_cents();

CREATE FUNCTION tr_t_jjf_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.jf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jjf_cents_ins BEFORE INSERT ON t_jjf FOR EACH ROW EXECUTE FUNCTION tr_t_jjf_cents();
CREATE TRIGGER tr_t_jjf_cents_upd BEFORE UPDATE OF jf ON t_jjf FOR EACH ROW EXECUTE FUNCTION tr_t_jjf_cents();

CREATE FUNCTION tr_t_dzqb_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_dzqb_cents_ins BEFORE INSERT ON t_dzqb FOR EACH ROW EXECUTE FUNCTION tr_t_dzqb_cents();
CREATE TRIGGER tr_t_dzqb_cents_upd BEFORE UPDATE OF je ON t_dzqb FOR EACH ROW EXECUTE FUNCTION tr_t_dzqb_cents();

CREATE FUNCTION tr_t_spxc_mx_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_spxc_mx_cents_ins BEFORE INSERT ON t_spxc_mx FOR EACH ROW EXECUTE FUNCTION tr_t_spxc_mx_cents();
CREATE TRIGGER tr_t_spxc_mx_cents_upd BEFORE UPDATE OF dj, je ON t_spxc_mx FOR EACH ROW EXECUTE FUNCTION tr_t_spxc_mx_cents();

CREATE FUNCTION tr_t_spxs_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_spxs_cents_ins BEFORE INSERT ON t_spxs FOR EACH ROW EXECUTE FUNCTION tr_t_spxs_cents();
CREATE TRIGGER tr_t_spxs_cents_upd BEFORE UPDATE OF je ON t_spxs FOR EACH ROW EXECUTE FUNCTION tr_t_spxs_cents();

CREATE FUNCTION tr_t_sale_hz_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.xj) = 0 OR vm_cents(NEW.chzh) = 0 OR vm_cents(NEW.yinlian) = 0 OR vm_cents(NEW.yhq) = 0 OR
     vm_cents(NEW.xsk) = 0 OR vm_cents(NEW.qd) = 0 OR vm_cents(NEW.dzqb) = 0 OR vm_cents(NEW.ysje) = 0 OR
     vm_cents(NEW.ssje) = 0 OR vm_cents(NEW.zhl) = 0 OR vm_cents(NEW.jckje) = 0 OR vm_cents(NEW.jf) = 0 OR
     vm_cents(NEW.jljf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_sale_hz_cents_ins BEFORE INSERT ON t_sale_hz FOR EACH ROW EXECUTE FUNCTION tr_t_sale_hz_cents();
CREATE TRIGGER tr_t_sale_hz_cents_upd BEFORE UPDATE OF xj, chzh, yinlian, yhq, xsk, qd, dzqb, ysje, ssje, zhl, jckje, jf, jljf ON t_sale_hz FOR EACH ROW EXECUTE FUNCTION tr_t_sale_hz_cents();

CREATE FUNCTION tr_t_sale_mx_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_sale_mx_cents_ins BEFORE INSERT ON t_sale_mx FOR EACH ROW EXECUTE FUNCTION tr_t_sale_mx_cents();
CREATE TRIGGER tr_t_sale_mx_cents_upd BEFORE UPDATE OF dj, je ON t_sale_mx FOR EACH ROW EXECUTE FUNCTION tr_t_sale_mx_cents();

CREATE FUNCTION tr_t_sale_mx_tmp_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_sale_mx_tmp_cents_ins BEFORE INSERT ON t_sale_mx_tmp FOR EACH ROW EXECUTE FUNCTION tr_t_sale_mx_tmp_cents();
CREATE TRIGGER tr_t_sale_mx_tmp_cents_upd BEFORE UPDATE OF dj, je ON t_sale_mx_tmp FOR EACH ROW EXECUTE FUNCTION tr_t_sale_mx_tmp_cents();

CREATE FUNCTION tr_s_card_delete() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF OLD.ye <> 0 THEN
    RAISE EXCEPTION '%', '卡有余额不能删除!';
  END IF;
  IF OLD.dzye <> 0 THEN
    RAISE EXCEPTION '%', '卡有电子钱包余额不能删除!';
  END IF;
  IF OLD.jf <> 0 THEN
    RAISE EXCEPTION '%', '卡有积分不能删除!';
  END IF;
  IF EXISTS (SELECT 1 FROM t_spxc WHERE bh = OLD.bh AND sl > 0) THEN
    RAISE EXCEPTION '%', '卡有未用完的计次项目不能删除!';
  END IF;
  IF EXISTS (SELECT 1 FROM t_spxs WHERE bh = OLD.bh AND vm_xs_usable(endrq) = 1) THEN
    RAISE EXCEPTION '%', '卡有未用完的限时项目不能删除!';
  END IF;
  IF EXISTS (SELECT 1 FROM t_sale_mx_tmp WHERE cardbh = OLD.bh AND jzh = 0) THEN
    RAISE EXCEPTION '%', '卡有未结帐的消费不能删除!';
  END IF;
  RETURN OLD;
END $$;
CREATE TRIGGER tr_s_card_delete BEFORE DELETE ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_delete();
