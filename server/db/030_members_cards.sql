-- Members, cards, the stock balance and posted sales documents.

CREATE TABLE s_hy_ren (
  bh        varchar(20)  NOT NULL PRIMARY KEY,
  mch       varchar(20)  NOT NULL DEFAULT '',
  zjm       varchar(60)  NULL,
  sex       varchar(2)   NULL,
  nation    varchar(20)  NULL,
  birth     datetime     NULL,
  birthflag int          NOT NULL DEFAULT 0,
  birthm    varchar(10)  NULL,
  birthd    varchar(10)  NULL,
  birthyl   varchar(20)  NULL,
  jnrq      datetime     NULL,
  jnrqflag  int          NOT NULL DEFAULT 0,
  jnrqm     varchar(10)  NULL,
  jnrqd     varchar(10)  NULL,
  jnrqyl    varchar(20)  NULL,
  zhj       varchar(20)  NULL,
  zhjvalue  varchar(30)  NULL,
  gdtel     varchar(30)  NULL,
  sjtel     varchar(20)  NULL,
  address   varchar(100) NULL,
  gsbh      varchar(10)  NULL,
  rq        datetime     NULL,
  zwflag    int          NOT NULL DEFAULT 0,
  jsr       varchar(20)  NULL,
  used      bit          NOT NULL DEFAULT 0
);
CREATE INDEX ix_s_hy_ren_zjm ON s_hy_ren (zjm);
CREATE INDEX ix_s_hy_ren_sjtel ON s_hy_ren (sjtel);

CREATE TABLE s_card (
  bh      varchar(30)   NOT NULL PRIMARY KEY,
  xxbh    varchar(20)   NULL,
  mch     varchar(20)   NULL,
  mm      varchar(32)   NULL DEFAULT '',
  type    varchar(20)   NULL,
  state   varchar(4)    NOT NULL DEFAULT '启用',
  bzh     varchar(100)  NULL,
  endrq   datetime      NULL,
  jsr     varchar(30)   NULL,
  xsy     varchar(20)   NULL,
  maxje   int           NOT NULL DEFAULT 0,
  dzhflag int           NOT NULL DEFAULT 1,
  qjflag  int           NOT NULL DEFAULT 0,
  ye      decimal(18,2) NOT NULL DEFAULT 0,
  dzye    decimal(18,2) NOT NULL DEFAULT 0,
  jf      decimal(18,2) NOT NULL DEFAULT 0,
  ljjf    decimal(18,2) NOT NULL DEFAULT 0,
  gsbh    varchar(10)   NULL,
  rq      datetime      NULL,
  cardzjm varchar(60)   NULL,
  hyzjm   varchar(60)   NULL,
  plflag  int           NOT NULL DEFAULT 0,
  used    bit           NOT NULL DEFAULT 0,
  CHECK (ye >= 0 AND dzye >= 0)
);
CREATE INDEX ix_s_card_xxbh ON s_card (xxbh);
CREATE INDEX ix_s_card_cardzjm ON s_card (cardzjm);

-- Card operation log: who did what to a card, and when (server time).
CREATE TABLE t_card_jl (
  id   integer       PRIMARY KEY AUTOINCREMENT,
  bh   varchar(30)   NOT NULL,
  mch  varchar(20)   NULL,
  czjl varchar(100)  NULL,
  rq   datetime      NULL,
  flag varchar(100)  NULL
);
CREATE INDEX ix_t_card_jl_bh ON t_card_jl (bh);

-- Stock on hand per goods and branch.
CREATE TABLE t_jxc_spye (
  bh   varchar(20)   NOT NULL,
  gsbh varchar(10)   NOT NULL,
  sl   decimal(18,2) NOT NULL DEFAULT 0,
  dj   decimal(18,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (bh, gsbh)
);

-- Posted sales documents and their lines.
CREATE TABLE t_sale_hz (
  dh      varchar(20)   NOT NULL PRIMARY KEY,
  czy     varchar(20)   NULL,
  gsbh    varchar(10)   NULL,
  cardbh  varchar(30)   NULL,
  hybh    varchar(20)   NULL,
  cardzjm varchar(60)   NULL,
  rq      datetime      NULL,
  xxrq    datetime      NULL,
  xj      decimal(18,2) NOT NULL DEFAULT 0,
  chzh    decimal(18,2) NOT NULL DEFAULT 0,
  yinlian decimal(18,2) NOT NULL DEFAULT 0,
  yhq     decimal(18,2) NOT NULL DEFAULT 0,
  jck     decimal(18,2) NOT NULL DEFAULT 0,
  xsk     decimal(18,2) NOT NULL DEFAULT 0,
  qd      decimal(18,2) NOT NULL DEFAULT 0,
  qdr     varchar(20)   NULL,
  dzqb    decimal(18,2) NOT NULL DEFAULT 0,
  ysje    decimal(18,2) NOT NULL DEFAULT 0,
  ssje    decimal(18,2) NOT NULL DEFAULT 0,
  zhl     decimal(18,2) NOT NULL DEFAULT 0,
  jbflag  int           NOT NULL DEFAULT 0,
  cdczy   varchar(20)   NULL
);
CREATE INDEX ix_t_sale_hz_cardbh ON t_sale_hz (cardbh);
CREATE INDEX ix_t_sale_hz_xxrq ON t_sale_hz (xxrq);

CREATE TABLE t_sale_mx (
  dh     varchar(20)   NOT NULL,
  id     int           NOT NULL DEFAULT 0,
  bh     varchar(20)   NULL,
  mch    varchar(50)   NULL,
  dj     decimal(18,2) NOT NULL DEFAULT 0,
  zhl    decimal(18,2) NOT NULL DEFAULT 1,
  sl     decimal(18,2) NOT NULL DEFAULT 0,
  je     decimal(18,2) NOT NULL DEFAULT 0,
  rq     datetime      NULL,
  flag   int           NOT NULL DEFAULT 0,
  bzh    varchar(50)   NULL,
  xsy    varchar(20)   NULL,
  xsymch varchar(20)   NULL,
  cardbh varchar(30)   NULL,
  hybh   varchar(20)   NULL,
  gsbh   varchar(10)   NULL
);
CREATE INDEX ix_t_sale_mx_dh ON t_sale_mx (dh);

CREATE VIEW v_hy_ren AS SELECT * FROM s_hy_ren;

-- The card list: the card with its member's mobile and fingerprint flag, the referrer's name,
-- the salesperson's name, the card type's discount rate and the server's current date. The
-- issue date is the card's own column rq (RQ: names compare without regard to case).
CREATE VIEW V_card_gl AS
  SELECT c.*,
         h.sjtel AS sjtel,
         h.zhj AS zhj,
         h.zhjvalue AS zhjvalue,
         (SELECT r.mch FROM s_card r WHERE r.bh = c.jsr) AS jsrmch,
         (SELECT s.mch FROM s_czy s WHERE s.bh = c.xsy) AS xsymch,
         (SELECT t.zhl FROM s_card_type t WHERE t.mch = c.type) AS zhl,
         (SELECT ifnull(h.zwflag, 0) UNION ALL SELECT zs FROM t_zdlx) AS zwflag,
         (SELECT CAST(date('now', 'localtime') AS varchar(200)) UNION ALL SELECT wb FROM t_zdlx) AS dqrq
  FROM s_card c LEFT JOIN s_hy_ren h ON h.bh = c.xxbh;
