-- Recharges, manual points and wallet gifts. Each transaction row is applied to its card by the
-- triggers below, inside the statement (and so the transaction) that writes the row: the card's
-- stored value, wallet and points change only here. docs/balances.md states the rules.
--
-- Amount columns must hold numbers: a text that is no number (an empty field) is refused rather
-- than stored as text and counted as zero.

-- Recharges of the stored value, one row per recharge.
CREATE TABLE t_chzh (
  id      integer       PRIMARY KEY AUTOINCREMENT,
  bh      varchar(30)   NOT NULL,
  je      decimal(18,2) NOT NULL DEFAULT 0,
  fkfsh   varchar(10)   NULL,
  zhdje   decimal(18,2) NOT NULL DEFAULT 0,
  bl      decimal(18,4) NOT NULL DEFAULT 1,
  gsbh    varchar(10)   NULL,
  czy     varchar(20)   NULL,
  rq      datetime      NULL,
  hyzjm   varchar(60)   NULL,
  xxbh    varchar(20)   NULL,
  cardzjm varchar(60)   NULL,
  plflag  int           NOT NULL DEFAULT 0,
  jf      decimal(18,2) NOT NULL DEFAULT 0,
  CHECK (typeof(je) IN ('integer', 'real') AND je >= 0 AND je < 100000),
  CHECK (typeof(zhdje) IN ('integer', 'real') AND zhdje >= 0),
  CHECK (typeof(bl) IN ('integer', 'real') AND bl > 0),
  CHECK (plflag IN (0, 2))
);
CREATE INDEX ix_t_chzh_bh ON t_chzh (bh);
CREATE INDEX ix_t_chzh_rq ON t_chzh (rq);

-- Manual points; negative values take points off.
CREATE TABLE t_jjf (
  id   integer       PRIMARY KEY AUTOINCREMENT,
  bh   varchar(30)   NOT NULL,
  jf   decimal(18,2) NOT NULL DEFAULT 0,
  gsbh varchar(10)   NULL,
  czy  varchar(20)   NULL,
  rq   datetime      NULL,
  CHECK (typeof(jf) IN ('integer', 'real'))
);
CREATE INDEX ix_t_jjf_bh ON t_jjf (bh);

-- Gifts to the electronic wallet.
CREATE TABLE t_dzqb (
  id   integer       PRIMARY KEY AUTOINCREMENT,
  bh   varchar(30)   NOT NULL,
  je   decimal(18,2) NOT NULL DEFAULT 0,
  gsbh varchar(10)   NULL,
  czy  varchar(20)   NULL,
  rq   datetime      NULL,
  CHECK (typeof(je) IN ('integer', 'real') AND je > 0)
);
CREATE INDEX ix_t_dzqb_bh ON t_dzqb (bh);

-- Goods chosen for the gift being prepared for a card at one counter (operator `czy`): two
-- counters preparing gifts for one card each keep their own choice. Bound to the gift when the
-- same operator saves it.
CREATE TABLE t_dzqb_sp_tmp (
  bh   varchar(30) NOT NULL,
  spbh varchar(20) NOT NULL,
  mch  varchar(50) NULL,
  gsbh varchar(10) NULL,
  czy  varchar(20) NOT NULL DEFAULT '',
  PRIMARY KEY (bh, czy, spbh)
);

-- Goods the wallet of a card may pay, each bound to the gift (`dzqbid`) that brought it.
CREATE TABLE t_dzqb_sp (
  id     integer     PRIMARY KEY AUTOINCREMENT,
  dzqbid int         NOT NULL,
  bh     varchar(30) NOT NULL,
  spbh   varchar(20) NOT NULL,
  mch    varchar(50) NULL,
  gsbh   varchar(10) NULL
);
CREATE INDEX ix_t_dzqb_sp_bh ON t_dzqb_sp (bh, spbh);

CREATE VIEW v_dzqb_sp AS SELECT bh, spbh, mch, gsbh, czy FROM t_dzqb_sp_tmp;

-- Points a recharge earns: with parameter 7 on, the amount paid divided by the card type's points
-- rule amount (`jfje`), whole points only when the points formula (parameter 22) says "2".
-- Batch-card payments and refund recharges earn none; neither does a type without a rule amount.
-- They are computed once, when the recharge is written, and kept on its row (`t_chzh.jf`): a later
-- change of the parameters or the card type never changes what a recharge earned.
CREATE VIEW v_chzh_jf AS SELECT id, bh, jf FROM t_chzh WHERE jf <> 0;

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
CREATE TRIGGER tr_t_jjf_apply AFTER INSERT ON t_jjf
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
