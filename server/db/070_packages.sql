-- Limited-count packages (a number of uses of one goods) and limited-time entitlements (use of
-- one goods until an end date). The purchase windows insert purchase rows; the triggers here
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

-- A card's limited-count items for the checkout: flag (chosen) and xsl (uses to take now) are
-- the swipe window's starting values; ky tells whether the package is usable now.
CREATE VIEW V_sk_spxc AS
  SELECT x.bh AS bh, x.spbh AS spbh, g.mch AS mch, x.sl AS sl, x.tmpsl AS tmpsl, x.endrq AS endrq,
         (SELECT getdate() UNION ALL SELECT wb FROM t_zdlx) AS dqrq, g.dw AS dw, g.dj AS dj,
         (SELECT 0 UNION ALL SELECT zs FROM t_zdlx) AS flag, (SELECT 1 UNION ALL SELECT zs FROM t_zdlx) AS xsl,
         (SELECT vm_xc_usable(x.sl, x.endrq) UNION ALL SELECT zs FROM t_zdlx) AS ky
  FROM t_spxc x LEFT JOIN s_goods g ON g.bh = x.spbh;

-- A card's limited-time items: ysl the days left, ky whether usable now.
CREATE VIEW V_sk_spxs AS
  SELECT s.bh AS bh, s.id AS id, s.spbh AS spbh, s.mch AS mch, s.endrq AS endrq,
         (SELECT vm_xs_ysl(s.endrq) UNION ALL SELECT fd FROM t_zdlx) AS ysl,
         (SELECT getdate() UNION ALL SELECT wb FROM t_zdlx) AS dqrq, g.dw AS dw, g.dj AS dj, s.je AS je,
         (SELECT 0 UNION ALL SELECT zs FROM t_zdlx) AS flag,
         (SELECT vm_xs_usable(s.endrq) UNION ALL SELECT zs FROM t_zdlx) AS ky
  FROM t_spxs s LEFT JOIN s_goods g ON g.bh = s.spbh;
