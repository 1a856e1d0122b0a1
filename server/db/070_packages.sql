-- Limited-count packages (a number of uses of one goods) and limited-time entitlements (use of
-- one goods until an end date). The purchase windows insert purchase rows; the triggers (sqlite/, postgresql/)
-- check them and keep the balances: a purchase of several rows is sent as one command text,
-- which the server runs in one transaction, so a refused row leaves nothing of the purchase.
-- The package rules are the SQL functions vm_xc_usable, vm_xs_usable and vm_xs_ysl.

-- Purchased limited-count package lines; id numbers the lines of one purchase.
CREATE TABLE t_spxc_mx (
  id      int           NOT NULL DEFAULT 0,
  bh      varchar(30)   NOT NULL,
  spbh    varchar(20)   NOT NULL,
  mch     varchar(50)   NULL,
  dj      decimal(18,2) NOT NULL DEFAULT 0,
  sl      int           NOT NULL DEFAULT 0,
  je      decimal(18,2) NOT NULL DEFAULT 0,
  fkfsh   varchar(10)   NULL,
  bzh     varchar(100)  NULL,
  endrq   date          NULL,
  gsbh    varchar(10)   NULL,
  czy     varchar(20)   NULL,
  rq      varchar(20)   NULL,
  xxbh    varchar(20)   NULL,
  hyzjm   varchar(60)   NULL,
  cardzjm varchar(60)   NULL
);
CREATE INDEX ix_t_spxc_mx_bh ON t_spxc_mx (bh);

-- The limited-count balance of a card for one goods. endrq NULL: no end date. tmpsl: uses
-- reserved by pending checkout lines (the only column clients write). rq: the purchase that
-- last set the balance. The balance follows from rows since it last started anew: qsid is the
-- purchase line (t_spxc_mx rowid) that started it, qsxs the last sale line (t_sale_mx rowid)
-- posted before that; docs/ledger.md.
CREATE TABLE t_spxc (
  bh    varchar(30) NOT NULL,
  spbh  varchar(20) NOT NULL,
  sl    int         NOT NULL DEFAULT 0,
  tmpsl int         NOT NULL DEFAULT 0,
  endrq date        NULL,
  rq    varchar(20) NULL,
  qsid  int         NOT NULL DEFAULT 0,
  qsxs  int         NOT NULL DEFAULT 0,
  PRIMARY KEY (bh, spbh),
  CHECK (sl >= 0)
);

-- Limited-time entitlements: at most one per card and goods; id is given by the database,
-- one more than the largest so far.
CREATE TABLE t_spxs (
  id      integer       PRIMARY KEY,
  bh      varchar(30)   NOT NULL,
  spbh    varchar(20)   NOT NULL,
  mch     varchar(50)   NULL,
  je      decimal(18,2) NOT NULL DEFAULT 0,
  fkfsh   varchar(10)   NULL,
  bzh     varchar(100)  NULL,
  endrq   date          NOT NULL,
  gsbh    varchar(10)   NULL,
  czy     varchar(20)   NULL,
  rq      varchar(20)   NULL,
  sl      int           NOT NULL DEFAULT 0,
  xxbh    varchar(20)   NULL,
  hyzjm   varchar(60)   NULL,
  cardzjm varchar(60)   NULL,
  xsflag  bit           NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ux_t_spxs_bh_spbh ON t_spxs (bh, spbh);

-- A card's limited-count items for the checkout: flag (chosen) and xsl (uses to take now) are
-- the swipe window's starting values; ky tells whether the package is usable now.
CREATE VIEW V_sk_spxc AS
  SELECT x.bh AS bh, x.spbh AS spbh, g.mch AS mch, x.sl AS sl, x.tmpsl AS tmpsl, x.endrq AS endrq,
         (SELECT CAST(getdate() AS varchar(200)) UNION ALL SELECT wb FROM t_zdlx) AS dqrq, g.dw AS dw, g.dj AS dj,
         (SELECT 0 UNION ALL SELECT zs FROM t_zdlx) AS flag, (SELECT 1 UNION ALL SELECT zs FROM t_zdlx) AS xsl,
         (SELECT vm_xc_usable(x.sl, x.endrq) UNION ALL SELECT zs FROM t_zdlx) AS ky
  FROM t_spxc x LEFT JOIN s_goods g ON g.bh = x.spbh;

-- A card's limited-time items: ysl the days left, ky whether usable now.
CREATE VIEW V_sk_spxs AS
  SELECT s.bh AS bh, s.id AS id, s.spbh AS spbh, s.mch AS mch, s.endrq AS endrq,
         (SELECT vm_xs_ysl(s.endrq) UNION ALL SELECT fd FROM t_zdlx) AS ysl,
         (SELECT CAST(getdate() AS varchar(200)) UNION ALL SELECT wb FROM t_zdlx) AS dqrq, g.dw AS dw, g.dj AS dj, s.je AS je,
         (SELECT 0 UNION ALL SELECT zs FROM t_zdlx) AS flag,
         (SELECT vm_xs_usable(s.endrq) UNION ALL SELECT zs FROM t_zdlx) AS ky
  FROM t_spxs s LEFT JOIN s_goods g ON g.bh = s.spbh;
