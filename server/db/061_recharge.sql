-- Recharges, manual points and wallet gifts. Each transaction row is applied to its card by the
-- triggers (sqlite/ and postgresql/061_recharge.sql), inside the statement (and so the transaction) that writes the row: the card's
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
