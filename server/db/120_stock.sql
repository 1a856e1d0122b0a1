-- Stock documents and the stock balance (docs/stock.md).
--
-- Five kinds of document, one table each, one row per line carrying the document's header columns:
-- purchase receipt t_jxc_cgd (kind 1), purchase return t_jxc_thd (2), transfer t_jxc_dbd (3),
-- stocktaking t_jxc_pdd (4), sales return t_jxc_xsthd (5). They are written only by the save
-- procedures p_jxc_save_* (server/stockprocedures.cpp), which post them to the balance t_jxc_spye in
-- the same transaction; a client text may only mark a document printed (flag 0 -> 1).
--
-- Line columns: id line number, bh goods, dj unit price, sl quantity (stocktaking: the surplus or
-- deficit counted - book), je amount, cbj unit cost the line moved at, mxbzh line remark.

CREATE TABLE t_jxc_cgd (
  dh    varchar(30)   NOT NULL,
  id    int           NOT NULL,
  rq    datetime      NOT NULL,
  gsbh  varchar(10)   NOT NULL,
  gys   varchar(10)   NULL,
  jbr   varchar(20)   NULL,
  bzh   varchar(100)  NULL,
  zhd   varchar(20)   NULL,
  flag  int           NOT NULL DEFAULT 0,
  bh    varchar(20)   NOT NULL,
  dj    decimal(18,2) NOT NULL DEFAULT 0,
  sl    decimal(18,2) NOT NULL DEFAULT 0,
  je    decimal(18,2) NOT NULL DEFAULT 0,
  cbj   decimal(18,2) NOT NULL DEFAULT 0,
  mxbzh varchar(100)  NULL,
  PRIMARY KEY (dh, id)
);
CREATE INDEX ix_t_jxc_cgd_rq ON t_jxc_cgd (rq, gsbh);
CREATE INDEX ix_t_jxc_cgd_bh ON t_jxc_cgd (bh, gsbh);

CREATE TABLE t_jxc_thd (
  dh    varchar(30)   NOT NULL,
  id    int           NOT NULL,
  rq    datetime      NOT NULL,
  gsbh  varchar(10)   NOT NULL,
  gys   varchar(10)   NULL,
  jbr   varchar(20)   NULL,
  bzh   varchar(100)  NULL,
  zhd   varchar(20)   NULL,
  flag  int           NOT NULL DEFAULT 0,
  bh    varchar(20)   NOT NULL,
  dj    decimal(18,2) NOT NULL DEFAULT 0,
  sl    decimal(18,2) NOT NULL DEFAULT 0,
  je    decimal(18,2) NOT NULL DEFAULT 0,
  cbj   decimal(18,2) NOT NULL DEFAULT 0,
  mxbzh varchar(100)  NULL,
  PRIMARY KEY (dh, id)
);
CREATE INDEX ix_t_jxc_thd_rq ON t_jxc_thd (rq, gsbh);
CREATE INDEX ix_t_jxc_thd_bh ON t_jxc_thd (bh, gsbh);

CREATE TABLE t_jxc_xsthd (
  dh     varchar(30)   NOT NULL,
  id     int           NOT NULL,
  rq     datetime      NOT NULL,
  gsbh   varchar(10)   NOT NULL,
  jbr    varchar(20)   NULL,
  bzh    varchar(100)  NULL,
  zhd    varchar(20)   NULL,
  flag   int           NOT NULL DEFAULT 0,
  bh     varchar(20)   NOT NULL,
  dj     decimal(18,2) NOT NULL DEFAULT 0,
  sl     decimal(18,2) NOT NULL DEFAULT 0,
  je     decimal(18,2) NOT NULL DEFAULT 0,
  cbj    decimal(18,2) NOT NULL DEFAULT 0,
  xsdh   varchar(30)   NULL,
  xsje   decimal(18,2) NOT NULL DEFAULT 0,
  cardbh varchar(30)   NULL,
  jf     decimal(18,2) NOT NULL DEFAULT 0,
  mxbzh  varchar(100)  NULL,
  PRIMARY KEY (dh, id)
);
CREATE INDEX ix_t_jxc_xsthd_rq ON t_jxc_xsthd (rq, gsbh);
CREATE INDEX ix_t_jxc_xsthd_bh ON t_jxc_xsthd (bh, gsbh);
CREATE INDEX ix_t_jxc_xsthd_cardbh ON t_jxc_xsthd (cardbh);

CREATE TABLE t_jxc_dbd (
  dh     varchar(30)   NOT NULL,
  id     int           NOT NULL,
  rq     datetime      NOT NULL,
  gsbh   varchar(10)   NOT NULL,
  drgsbh varchar(10)   NOT NULL,
  jbr    varchar(20)   NULL,
  bzh    varchar(100)  NULL,
  zhd    varchar(20)   NULL,
  flag   int           NOT NULL DEFAULT 0,
  bh     varchar(20)   NOT NULL,
  dj     decimal(18,2) NOT NULL DEFAULT 0,
  sl     decimal(18,2) NOT NULL DEFAULT 0,
  je     decimal(18,2) NOT NULL DEFAULT 0,
  cbj    decimal(18,2) NOT NULL DEFAULT 0,
  mxbzh  varchar(100)  NULL,
  PRIMARY KEY (dh, id)
);
CREATE INDEX ix_t_jxc_dbd_rq ON t_jxc_dbd (rq, gsbh);
CREATE INDEX ix_t_jxc_dbd_bh ON t_jxc_dbd (bh, gsbh);
CREATE INDEX ix_t_jxc_dbd_dr ON t_jxc_dbd (bh, drgsbh);

CREATE TABLE t_jxc_pdd (
  dh    varchar(30)   NOT NULL,
  id    int           NOT NULL,
  rq    datetime      NOT NULL,
  gsbh  varchar(10)   NOT NULL,
  bzh   varchar(100)  NULL,
  zhd   varchar(20)   NULL,
  flag  int           NOT NULL DEFAULT 0,
  bh    varchar(20)   NOT NULL,
  dj    decimal(18,2) NOT NULL DEFAULT 0,
  sl    decimal(18,2) NOT NULL DEFAULT 0,
  je    decimal(18,2) NOT NULL DEFAULT 0,
  cbj   decimal(18,2) NOT NULL DEFAULT 0,
  pdsl  decimal(18,2) NOT NULL DEFAULT 0,
  kcsl  decimal(18,2) NOT NULL DEFAULT 0,
  mxbzh varchar(100)  NULL,
  PRIMARY KEY (dh, id)
);
CREATE INDEX ix_t_jxc_pdd_rq ON t_jxc_pdd (rq, gsbh);
CREATE INDEX ix_t_jxc_pdd_bh ON t_jxc_pdd (bh, gsbh);

-- The lines a document window is editing, per operator and kind (flag = the kind code), until the
-- save procedure books them. Keyed by operator, so two operators editing the same kind never see or
-- book each other's lines.
CREATE TABLE t_jxc_tmp (
  czy    varchar(20)   NOT NULL,
  flag   int           NOT NULL,
  id     int           NOT NULL,
  bh     varchar(20)   NULL,
  mch    varchar(50)   NULL,
  dw     varchar(10)   NULL,
  dj     decimal(18,2) NOT NULL DEFAULT 0,
  sl     decimal(18,2) NOT NULL DEFAULT 0,
  je     decimal(18,2) NOT NULL DEFAULT 0,
  cbj    decimal(18,2) NOT NULL DEFAULT 0,
  pdsl   decimal(18,2) NOT NULL DEFAULT 0,
  kcsl   decimal(18,2) NOT NULL DEFAULT 0,
  xsdh   varchar(30)   NULL,
  xsje   decimal(18,2) NOT NULL DEFAULT 0,
  jf     decimal(18,2) NOT NULL DEFAULT 0,
  cardbh varchar(30)   NULL,
  mxbzh  varchar(100)  NULL,
  PRIMARY KEY (czy, flag, id)
);

-- A sale line's stock: kcflag 1 when it lowered the branch's balance (stock goods sold as normal or
-- wallet lines), cbj the unit cost of the balance at that moment, so the margin report reads the
-- cost at the time of the sale.
ALTER TABLE t_sale_mx ADD COLUMN kcflag int NOT NULL DEFAULT 0;
ALTER TABLE t_sale_mx ADD COLUMN cbj decimal(18,2) NOT NULL DEFAULT 0;
CREATE INDEX ix_t_sale_mx_kc ON t_sale_mx (bh, gsbh) WHERE kcflag = 1;
-- A gift given out of the stock (t_th_lp.kcflag 1) keeps its cost the same way, for the margin report.
ALTER TABLE t_th_lp ADD COLUMN cbj decimal(18,2) NOT NULL DEFAULT 0;

-- Document headers: one row per document, read from its first line, with the names the windows show.
CREATE VIEW v_jxc_cgd AS
  SELECT d.dh AS dh, d.rq AS rq, d.gys AS gys, (SELECT mch FROM s_jxc_gys WHERE bh = d.gys) AS gysmch,
         d.jbr AS jbr, (SELECT mch FROM s_czy WHERE bh = d.jbr) AS jbrmch, d.bzh AS bzh, d.zhd AS zhd,
         (SELECT mch FROM s_czy WHERE bh = d.zhd) AS zhdmch, d.gsbh AS gsbh, d.flag AS flag
  FROM t_jxc_cgd d WHERE d.id = (SELECT min(x.id) FROM t_jxc_cgd x WHERE x.dh = d.dh);
CREATE VIEW v_jxc_cgthd AS
  SELECT d.dh AS dh, d.rq AS rq, d.gys AS gys, (SELECT mch FROM s_jxc_gys WHERE bh = d.gys) AS gysmch,
         d.jbr AS jbr, (SELECT mch FROM s_czy WHERE bh = d.jbr) AS jbrmch, d.bzh AS bzh, d.zhd AS zhd,
         (SELECT mch FROM s_czy WHERE bh = d.zhd) AS zhdmch, d.gsbh AS gsbh, d.flag AS flag
  FROM t_jxc_thd d WHERE d.id = (SELECT min(x.id) FROM t_jxc_thd x WHERE x.dh = d.dh);
CREATE VIEW v_jxc_xsthd AS
  SELECT d.dh AS dh, d.rq AS rq, d.jbr AS jbr, (SELECT mch FROM s_czy WHERE bh = d.jbr) AS jbrmch,
         d.bzh AS bzh, d.zhd AS zhd, (SELECT mch FROM s_czy WHERE bh = d.zhd) AS zhdmch, d.gsbh AS gsbh,
         d.flag AS flag
  FROM t_jxc_xsthd d WHERE d.id = (SELECT min(x.id) FROM t_jxc_xsthd x WHERE x.dh = d.dh);
CREATE VIEW v_jxc_dbd AS
  SELECT d.dh AS dh, d.rq AS rq, d.drgsbh AS drgsbh, (SELECT mch FROM s_gs WHERE bh = d.drgsbh) AS drgsbhmch,
         d.jbr AS jbr, (SELECT mch FROM s_czy WHERE bh = d.jbr) AS jbrmch, d.bzh AS bzh, d.zhd AS zhd,
         (SELECT mch FROM s_czy WHERE bh = d.zhd) AS zhdmch, d.gsbh AS gsbh, d.flag AS flag
  FROM t_jxc_dbd d WHERE d.id = (SELECT min(x.id) FROM t_jxc_dbd x WHERE x.dh = d.dh);
CREATE VIEW v_jxc_pdd AS
  SELECT d.dh AS dh, d.rq AS rq, d.bzh AS bzh, d.zhd AS zhd, (SELECT mch FROM s_czy WHERE bh = d.zhd) AS zhdmch,
         d.gsbh AS gsbh, d.flag AS flag
  FROM t_jxc_pdd d WHERE d.id = (SELECT min(x.id) FROM t_jxc_pdd x WHERE x.dh = d.dh);

-- The fields the universal query offers for the stock tables (the stock reports' conditions).
INSERT INTO T_wnchx_zd (name, id, zd, mch, zjmflag, bs, zhi, jsflag) VALUES
  ('t_jxc_cgd', 1, 'dh', '单据号', 0, 0, '', 0),
  ('t_jxc_cgd', 2, 'rq', '日期', 0, 0, '', 0),
  ('t_jxc_cgd', 3, 'bh', '商品编号', 0, 0, '', 0),
  ('t_jxc_cgd', 4, 'gys', '供应商', 0, 1, 'select bh || ''-'' || mch as zhi from s_jxc_gys order by bh', 0),
  ('t_jxc_cgd', 5, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_jxc_thd', 1, 'dh', '单据号', 0, 0, '', 0),
  ('t_jxc_thd', 2, 'rq', '日期', 0, 0, '', 0),
  ('t_jxc_thd', 3, 'bh', '商品编号', 0, 0, '', 0),
  ('t_jxc_thd', 4, 'gys', '供应商', 0, 1, 'select bh || ''-'' || mch as zhi from s_jxc_gys order by bh', 0),
  ('t_jxc_thd', 5, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_jxc_xsthd', 1, 'dh', '单据号', 0, 0, '', 0),
  ('t_jxc_xsthd', 2, 'rq', '日期', 0, 0, '', 0),
  ('t_jxc_xsthd', 3, 'bh', '商品编号', 0, 0, '', 0),
  ('t_jxc_xsthd', 4, 'cardbh', '会员卡号', 0, 0, '', 0),
  ('t_jxc_xsthd', 5, 'xsdh', '销售单号', 0, 0, '', 0),
  ('t_jxc_xsthd', 6, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_jxc_dbd', 1, 'dh', '单据号', 0, 0, '', 0),
  ('t_jxc_dbd', 2, 'rq', '日期', 0, 0, '', 0),
  ('t_jxc_dbd', 3, 'bh', '商品编号', 0, 0, '', 0),
  ('t_jxc_dbd', 4, 'drgsbh', '调入分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_jxc_dbd', 5, 'gsbh', '调出分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_jxc_pdd', 1, 'dh', '单据号', 0, 0, '', 0),
  ('t_jxc_pdd', 2, 'rq', '日期', 0, 0, '', 0),
  ('t_jxc_pdd', 3, 'bh', '商品编号', 0, 0, '', 0),
  ('t_jxc_pdd', 4, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_jxc_spye', 1, 'bh', '商品编号', 0, 0, '', 0),
  ('t_jxc_spye', 2, 'sl', '数量', 0, 0, '', 0),
  ('t_jxc_spye', 3, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0);
