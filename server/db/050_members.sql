-- Member photos, follow-up service records, the list's display fields and fingerprint templates.

-- One photo per member; gsh is the member name followed by the picture file's extension.
CREATE TABLE S_ren_photo (
  bh    varchar(20)  NOT NULL PRIMARY KEY,
  mch   varchar(20)  NULL,
  photo image        NULL,
  gsh   varchar(50)  NULL
);

-- Follow-up service visits: one row per member and visit time; the service items are
-- added as text columns when they are applied.
CREATE TABLE s_hy_gzk (
  bh   varchar(20) NOT NULL,
  gsbh varchar(10) NULL,
  rq   varchar(30) NOT NULL,
  PRIMARY KEY (bh, rq)
);

-- The photos of a visit; kzm1..3 are the extensions, empty when the slot has no photo.
CREATE TABLE s_hy_gzk_image (
  bh     varchar(20) NOT NULL,
  rq     varchar(30) NOT NULL,
  gsbh   varchar(10) NULL,
  photo1 image       NULL,
  photo2 image       NULL,
  photo3 image       NULL,
  kzm1   varchar(10) NULL DEFAULT '',
  kzm2   varchar(10) NULL DEFAULT '',
  kzm3   varchar(10) NULL DEFAULT '',
  PRIMARY KEY (bh, rq)
);

-- Display fields of the list windows: name is the list's table, zd the column.
CREATE TABLE t_xs_zd (
  id   integer     NOT NULL PRIMARY KEY,
  name varchar(30) NOT NULL,
  zd   varchar(30) NOT NULL,
  mch  varchar(30) NOT NULL,
  kd   int         NOT NULL DEFAULT 80,
  bs   bit         NOT NULL DEFAULT 1,
  xsid int         NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ix_t_xs_zd_name_zd ON t_xs_zd (name, zd);

-- Fingerprint templates: up to five per member, no order and no key of their own.
CREATE TABLE t_hand (
  bh varchar(20)  NOT NULL,
  zw varchar(400) NOT NULL
);
CREATE INDEX ix_t_hand_bh ON t_hand (bh);

INSERT INTO t_xs_zd (id, name, zd, mch, kd, bs, xsid) VALUES
  (1, 's_hy_ren', 'bh', '会员编号', 80, 1, 1),
  (2, 's_hy_ren', 'mch', '姓名', 70, 1, 2),
  (3, 's_hy_ren', 'sex', '性别', 40, 1, 3),
  (4, 's_hy_ren', 'nation', '民族', 50, 1, 4),
  (5, 's_hy_ren', 'birth', '出生日期', 80, 1, 5),
  (6, 's_hy_ren', 'birthyl', '阴历', 80, 1, 6),
  (7, 's_hy_ren', 'jnrq', '纪念日', 80, 1, 7),
  (8, 's_hy_ren', 'jnrqyl', '阴历', 80, 1, 8),
  (9, 's_hy_ren', 'zhj', '证件类型', 70, 1, 9),
  (10, 's_hy_ren', 'zhjvalue', '证件号码', 130, 1, 10),
  (11, 's_hy_ren', 'gdtel', '固定电话', 90, 1, 11),
  (12, 's_hy_ren', 'sjtel', '手机', 90, 1, 12),
  (13, 's_hy_ren', 'address', '地址', 160, 1, 13),
  (14, 's_hy_ren', 'gsbh', '登记门店', 60, 1, 14),
  (15, 's_hy_ren', 'rq', '登记日期', 80, 1, 15),
  (16, 's_hy_ren', 'zjm', '助记码', 80, 0, 16);
