-- Recharges, manual points and wallet gifts: the triggers that check each row and apply it to its card.
-- SQLite's form of the triggers; postgresql/061_recharge.sql holds their twins, one for one.

-- Recharges and gifts only for a card in use: state "启用" and not on leave.
CREATE TRIGGER tr_t_chzh_card BEFORE INSERT ON t_chzh
BEGIN
  SELECT RAISE(ABORT, '该卡没有启用')
  WHERE NOT EXISTS (SELECT 1 FROM s_card WHERE bh = new.bh AND state = '启用' AND qjflag = 0);
END;

-- A normal recharge credits the converted amount; the payment of a batch-issued card's preset
-- balance (plflag 2) credits nothing, the card already holds that balance.
CREATE TRIGGER tr_t_chzh_apply AFTER INSERT ON t_chzh
BEGIN
  UPDATE t_chzh SET jf = (
    SELECT CASE WHEN (SELECT paramvalue FROM s_system_param WHERE sn = 22) = '2'
                THEN CAST(round(CAST(new.je AS REAL) / t.jfje, 6) AS INTEGER)
                ELSE round(CAST(new.je AS REAL) / t.jfje, 2) END
    FROM s_card k JOIN s_card_type t ON t.mch = k.type
    WHERE k.bh = new.bh AND t.jfje > 0)
  WHERE id = new.id AND new.plflag = 0 AND ifnull(new.fkfsh, '') <> '退货充值'
    AND (SELECT paramvalue FROM s_system_param WHERE sn = 7) = '1'
    AND EXISTS (SELECT 1 FROM s_card k JOIN s_card_type t ON t.mch = k.type WHERE k.bh = new.bh AND t.jfje > 0);
  UPDATE s_card SET ye = round(ye + new.zhdje, 2), used = 1 WHERE bh = new.bh AND new.plflag = 0;
  UPDATE s_card SET used = 1 WHERE bh = new.bh AND used = 0;
  UPDATE s_card
     SET jf = round(jf + (SELECT jf FROM t_chzh WHERE id = new.id), 2),
         ljjf = round(ljjf + (SELECT jf FROM t_chzh WHERE id = new.id), 2)
   WHERE bh = new.bh AND (SELECT jf FROM t_chzh WHERE id = new.id) <> 0;
END;

CREATE TRIGGER tr_t_jjf_card BEFORE INSERT ON t_jjf
BEGIN
  SELECT RAISE(ABORT, '会员卡不存在') WHERE NOT EXISTS (SELECT 1 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '积分不足') WHERE (SELECT round(jf + new.jf, 2) FROM s_card WHERE bh = new.bh) < 0;
END;

-- Points added count in the accumulated points too; points taken off lower the current points only.
CREATE TRIGGER tr_t_jjf_points AFTER INSERT ON t_jjf
BEGIN
  UPDATE s_card SET jf = round(jf + new.jf, 2), ljjf = round(ljjf + max(new.jf, 0), 2), used = 1 WHERE bh = new.bh;
END;

CREATE TRIGGER tr_t_dzqb_card BEFORE INSERT ON t_dzqb
BEGIN
  SELECT RAISE(ABORT, '该卡没有启用')
  WHERE NOT EXISTS (SELECT 1 FROM s_card WHERE bh = new.bh AND state = '启用' AND qjflag = 0);
  SELECT RAISE(ABORT, '没有添加商品，不能保存')
  WHERE NOT EXISTS (SELECT 1 FROM t_dzqb_sp_tmp WHERE bh = new.bh AND czy = ifnull(new.czy, ''));
END;

-- A gift raises the wallet and binds the goods its operator chose for the card to it.
CREATE TRIGGER tr_t_dzqb_apply AFTER INSERT ON t_dzqb
BEGIN
  UPDATE s_card SET dzye = round(dzye + new.je, 2), used = 1 WHERE bh = new.bh;
  INSERT INTO t_dzqb_sp (dzqbid, bh, spbh, mch, gsbh)
    SELECT new.id, bh, spbh, mch, gsbh FROM t_dzqb_sp_tmp WHERE bh = new.bh AND czy = ifnull(new.czy, '') ORDER BY spbh;
  DELETE FROM t_dzqb_sp_tmp WHERE bh = new.bh AND czy = ifnull(new.czy, '');
END;

CREATE TRIGGER tr_t_dzqb_sp_used AFTER INSERT ON t_dzqb_sp
BEGIN
  UPDATE s_goods SET used = 1 WHERE bh = new.spbh AND used = 0;
END;
