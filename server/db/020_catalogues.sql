-- Catalogues: goods categories, card types, departments, suppliers, value lists, goods and
-- gift goods, and the custom member-field definitions.

CREATE TABLE s_goods_type (
  bh   varchar(10) NOT NULL PRIMARY KEY,
  mch  varchar(30) NOT NULL DEFAULT '',
  used bit         NOT NULL DEFAULT 0
);

-- Card types: discount rate (1 = none), points a member needs, points rule amount, commission.
CREATE TABLE s_card_type (
  mch  varchar(20)   NOT NULL PRIMARY KEY,
  zhl  decimal(18,2) NOT NULL DEFAULT 1,
  jf   decimal(18,2) NOT NULL DEFAULT 0,
  jfje decimal(18,2) NOT NULL DEFAULT 0,
  tch  decimal(18,2) NOT NULL DEFAULT 0,
  used bit           NOT NULL DEFAULT 0
);

CREATE TABLE s_dep (
  bh   varchar(10) NOT NULL PRIMARY KEY,
  mch  varchar(30) NOT NULL DEFAULT '',
  gsbh varchar(10) NULL,
  used bit         NOT NULL DEFAULT 0
);

CREATE TABLE s_jxc_gys (
  bh   varchar(10)  NOT NULL PRIMARY KEY,
  mch  varchar(50)  NOT NULL DEFAULT '',
  lxr  varchar(20)  NULL,
  tel  varchar(50)  NULL,
  dzh  varchar(100) NULL,
  used bit          NOT NULL DEFAULT 0
);

-- Value lists of free-entry lists: 1 ethnic groups, 2 document types, 3 goods units.
CREATE TABLE s_cs_zhi (
  bh  int         NOT NULL,
  mch varchar(20) NOT NULL,
  PRIMARY KEY (bh, mch)
);

CREATE TABLE s_goods (
  bh      varchar(20)   NOT NULL PRIMARY KEY,
  mch     varchar(50)   NOT NULL DEFAULT '',
  lbbh    varchar(10)   NULL,
  dw      varchar(10)   NULL,
  dj      decimal(18,2) NOT NULL DEFAULT 0,
  jj      decimal(18,2) NOT NULL DEFAULT 0,
  zhl     decimal(18,2) NOT NULL DEFAULT 0,
  zjm     varchar(80)   NULL,
  tm      varchar(30)   NULL,
  flag    int           NOT NULL DEFAULT 1,
  tmflag  int           NOT NULL DEFAULT 1,
  jf      decimal(18,2) NOT NULL DEFAULT 0,
  tch     decimal(18,2) NOT NULL DEFAULT 0,
  tchflag int           NOT NULL DEFAULT 0,
  used    bit           NOT NULL DEFAULT 0
);
CREATE INDEX ix_s_goods_zjm ON s_goods (zjm);
CREATE INDEX ix_s_goods_tm ON s_goods (tm);

CREATE TABLE s_lp_goods (
  bh   varchar(20)   NOT NULL PRIMARY KEY,
  mch  varchar(50)   NOT NULL DEFAULT '',
  jf   decimal(18,2) NOT NULL DEFAULT 0,
  zjm  varchar(80)   NULL,
  used bit           NOT NULL DEFAULT 0
);

-- Custom member fields and follow-up service items (applied to the member tables by procedures).
CREATE TABLE s_zdy_xm (
  mch      varchar(30) NOT NULL PRIMARY KEY,
  oldmch   varchar(30) NULL,
  editflag int         NOT NULL DEFAULT 0,
  cjflag   int         NOT NULL DEFAULT 0,
  zoldmch  varchar(30) NULL
);
CREATE TABLE s_zdy_hy_gzk (
  mch      varchar(30) NOT NULL PRIMARY KEY,
  oldmch   varchar(30) NULL,
  editflag int         NOT NULL DEFAULT 0,
  cjflag   int         NOT NULL DEFAULT 0,
  zoldmch  varchar(30) NULL
);

-- Every view declares the type of each column: a computed one is written as a scalar subquery
-- whose last arm is the matching empty column of t_zdlx, which gives the type and no row (the
-- server streams a result only when all its columns have declared types). A text is also cast to
-- varchar(200) in the first arm: PostgreSQL takes the type from every arm.
CREATE TABLE t_zdlx (
  wb varchar(200)  NULL,
  zs int           NULL,
  je decimal(18,2) NULL,
  fd float         NULL,
  CHECK (1 = 0)
);

CREATE VIEW v_s_goods AS
  SELECT g.*,
         (SELECT CAST(g.lbbh || '-' || ifnull((SELECT t.mch FROM s_goods_type t WHERE t.bh = g.lbbh), '') AS varchar(200))
          UNION ALL SELECT wb FROM t_zdlx) AS lbbhmch
  FROM s_goods g;
CREATE VIEW v_s_dep AS
  SELECT d.*,
         (SELECT CAST(d.gsbh || '-' || ifnull((SELECT s.mch FROM s_gs s WHERE s.bh = d.gsbh), '') AS varchar(200))
          UNION ALL SELECT wb FROM t_zdlx) AS gsbhmch
  FROM s_dep d;
CREATE VIEW v_s_czy AS
  SELECT c.*,
         (SELECT CAST(c.gsbh || '-' || ifnull((SELECT s.mch FROM s_gs s WHERE s.bh = c.gsbh), '') AS varchar(200))
          UNION ALL SELECT wb FROM t_zdlx) AS gsbhmch,
         (SELECT CAST(c.depbh || '-' || ifnull((SELECT d.mch FROM s_dep d WHERE d.bh = c.depbh), '') AS varchar(200))
          UNION ALL SELECT wb FROM t_zdlx) AS depbhmch
  FROM s_czy c;
