-- Recharges, manual points and wallet gifts: the triggers that check each row and apply it to its card.
-- PostgreSQL's form of the triggers of sqlite/061_recharge.sql, one for one.
--
-- SQLite runs a table's triggers newest first, so a row both in whole cents wrong and for a card
-- not in use hears of the cents (tr_*_cents_ins of 095_ledger.sql). PostgreSQL runs them by name,
-- the card checks here first: they ask the whole-cents question first too, for the same answer.

CREATE FUNCTION tr_t_chzh_card() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.je) = 0 OR vm_cents(NEW.zhdje) = 0 OR vm_cents(NEW.jf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM s_card WHERE bh = NEW.bh AND state = '启用' AND qjflag = 0) THEN
    RAISE EXCEPTION '%', '该卡没有启用';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_chzh_card BEFORE INSERT ON t_chzh FOR EACH ROW EXECUTE FUNCTION tr_t_chzh_card();

-- The points are worked out in exact decimals; whole points (parameter 22 "2") drop the fraction.
CREATE FUNCTION tr_t_chzh_apply() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  earned numeric;
BEGIN
  UPDATE t_chzh SET jf = (
    SELECT CASE WHEN (SELECT paramvalue FROM s_system_param WHERE sn = 22) = '2'
                THEN trunc(round(NEW.je / t.jfje, 6))
                ELSE round(NEW.je / t.jfje, 2) END
    FROM s_card k JOIN s_card_type t ON t.mch = k.type
    WHERE k.bh = NEW.bh AND t.jfje > 0)
  WHERE id = NEW.id AND NEW.plflag = 0 AND ifnull(NEW.fkfsh, '') <> '退货充值'
    AND (SELECT paramvalue FROM s_system_param WHERE sn = 7) = '1'
    AND EXISTS (SELECT 1 FROM s_card k JOIN s_card_type t ON t.mch = k.type WHERE k.bh = NEW.bh AND t.jfje > 0);
  UPDATE s_card SET ye = round(ye + NEW.zhdje, 2), used = 1 WHERE bh = NEW.bh AND NEW.plflag = 0;
  UPDATE s_card SET used = 1 WHERE bh = NEW.bh AND used = 0;
  SELECT jf INTO earned FROM t_chzh WHERE id = NEW.id;
  IF earned <> 0 THEN
    UPDATE s_card SET jf = round(jf + earned, 2), ljjf = round(ljjf + earned, 2) WHERE bh = NEW.bh;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_chzh_apply AFTER INSERT ON t_chzh FOR EACH ROW EXECUTE FUNCTION tr_t_chzh_apply();

CREATE FUNCTION tr_t_jjf_card() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.jf) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM s_card WHERE bh = NEW.bh) THEN
    RAISE EXCEPTION '%', '会员卡不存在';
  END IF;
  IF (SELECT round(jf + NEW.jf, 2) FROM s_card WHERE bh = NEW.bh) < 0 THEN
    RAISE EXCEPTION '%', '积分不足';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jjf_card BEFORE INSERT ON t_jjf FOR EACH ROW EXECUTE FUNCTION tr_t_jjf_card();

-- Applied before the row is written, after the checks (triggers run by name): PostgreSQL runs a
-- statement's AFTER triggers once all its rows are in, so the next row's check would not see this
-- one's points ("values (+97), (-97)" refused). A row refused later fails the whole statement.
CREATE FUNCTION tr_t_jjf_points() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET jf = round(jf + NEW.jf, 2), ljjf = round(ljjf + greatest(NEW.jf, 0), 2), used = 1 WHERE bh = NEW.bh;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jjf_points BEFORE INSERT ON t_jjf FOR EACH ROW EXECUTE FUNCTION tr_t_jjf_points();

CREATE FUNCTION tr_t_dzqb_card() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.je) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM s_card WHERE bh = NEW.bh AND state = '启用' AND qjflag = 0) THEN
    RAISE EXCEPTION '%', '该卡没有启用';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM t_dzqb_sp_tmp WHERE bh = NEW.bh AND czy = ifnull(NEW.czy, '')) THEN
    RAISE EXCEPTION '%', '没有添加商品，不能保存';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_dzqb_card BEFORE INSERT ON t_dzqb FOR EACH ROW EXECUTE FUNCTION tr_t_dzqb_card();

CREATE FUNCTION tr_t_dzqb_apply() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET dzye = round(dzye + NEW.je, 2), used = 1 WHERE bh = NEW.bh;
  INSERT INTO t_dzqb_sp (dzqbid, bh, spbh, mch, gsbh)
    SELECT NEW.id, bh, spbh, mch, gsbh FROM t_dzqb_sp_tmp WHERE bh = NEW.bh AND czy = ifnull(NEW.czy, '') ORDER BY spbh;
  DELETE FROM t_dzqb_sp_tmp WHERE bh = NEW.bh AND czy = ifnull(NEW.czy, '');
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_dzqb_apply AFTER INSERT ON t_dzqb FOR EACH ROW EXECUTE FUNCTION tr_t_dzqb_apply();

CREATE FUNCTION tr_t_dzqb_sp_used() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_goods SET used = 1 WHERE bh = NEW.spbh AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_dzqb_sp_used AFTER INSERT ON t_dzqb_sp FOR EACH ROW EXECUTE FUNCTION tr_t_dzqb_sp_used();
