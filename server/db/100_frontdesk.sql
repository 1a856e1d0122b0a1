-- The counter's other daily windows: the quick channel's items, gift exchange and the cashier's
-- shift handover.

-- Quick-channel items: a name typed at the quick channel, its mnemonic and how often it sold.
CREATE TABLE t_kstd_sp (
  mch varchar(50) NOT NULL,
  zjm varchar(80) NULL,
  cs  int         NOT NULL DEFAULT 0
);
-- One row per name, whatever its letter case.
CREATE UNIQUE INDEX ux_t_kstd_sp_mch ON t_kstd_sp (lower(mch));
CREATE INDEX ix_t_kstd_sp_cs ON t_kstd_sp (cs DESC);

-- Gift lines an operator booked and has not exchanged yet. `id` names one line, so deleting a
-- line in the window removes exactly its row.
CREATE TABLE t_th_lp_tmp (
  id     integer       PRIMARY KEY AUTOINCREMENT,
  czy    varchar(20)   NOT NULL,
  gsbh   varchar(10)   NULL,
  cardbh varchar(30)   NULL,
  jf     decimal(18,2) NOT NULL DEFAULT 0,
  dgjf   decimal(18,2) NOT NULL DEFAULT 0,
  sl     decimal(18,2) NOT NULL DEFAULT 0,
  bh     varchar(20)   NOT NULL,
  mch    varchar(50)   NULL,
  jzh    int           NOT NULL DEFAULT 0
);
CREATE INDEX ix_t_th_lp_tmp_czy ON t_th_lp_tmp (czy);

-- Exchanged gifts, one row per gift of a document (p_save_th_lp).
CREATE TABLE t_th_lp (
  dh     varchar(20)   NOT NULL,
  rq     datetime      NULL,
  cardbh varchar(30)   NULL,
  hybh   varchar(20)   NULL,
  bh     varchar(20)   NULL,
  mch    varchar(50)   NULL,
  sl     decimal(18,2) NOT NULL DEFAULT 0,
  dgjf   decimal(18,2) NOT NULL DEFAULT 0,
  jf     decimal(18,2) NOT NULL DEFAULT 0,
  gsbh   varchar(10)   NULL,
  czy    varchar(20)   NULL,
  hyzjm  varchar(60)   NULL,
  cardzjm varchar(60)  NULL,
  kcflag int           NOT NULL DEFAULT 0
);
CREATE INDEX ix_t_th_lp_dh ON t_th_lp (dh);
CREATE INDEX ix_t_th_lp_cardbh ON t_th_lp (cardbh);
CREATE INDEX ix_t_th_lp_rq ON t_th_lp (rq);

-- Shift handovers (p_save_jbgl), one row per handover; `IP` is the computer's name.
CREATE TABLE t_jbgl (
  id      integer       PRIMARY KEY AUTOINCREMENT,
  IP      varchar(50)   NULL,
  czy     varchar(20)   NULL,
  gsbh    varchar(10)   NULL,
  begrq   datetime      NULL,
  endrq   datetime      NULL,
  xj      decimal(18,2) NOT NULL DEFAULT 0,
  yinlian decimal(18,2) NOT NULL DEFAULT 0,
  chzh    decimal(18,2) NOT NULL DEFAULT 0,
  yhq     decimal(18,2) NOT NULL DEFAULT 0,
  jck     decimal(18,2) NOT NULL DEFAULT 0,
  xsk     decimal(18,2) NOT NULL DEFAULT 0,
  qd      decimal(18,2) NOT NULL DEFAULT 0,
  zje     decimal(18,2) NOT NULL DEFAULT 0,
  sjje    decimal(18,2) NOT NULL DEFAULT 0,
  xfje    decimal(18,2) NOT NULL DEFAULT 0,
  lastid  integer       NOT NULL DEFAULT 0,
  CHECK (sjje >= 0 AND xfje >= 0)
);
CREATE INDEX ix_t_jbgl_ip ON t_jbgl (IP, id);
CREATE INDEX ix_t_jbgl_endrq ON t_jbgl (endrq);

-- The start of an operator's current shift; a handover starts the next one.
ALTER TABLE s_czy ADD COLUMN sbrq datetime NULL;
