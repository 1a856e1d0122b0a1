-- Receipt layout: title and footer lines, detail columns, tail items.

-- Title lines (flag 1) and footer lines (flag 0, per branch). A line is keyed by its text, its
-- kind and, for footers, its branch, so two branches may print the same footer text.
CREATE TABLE s_print_title (
  mch  varchar(100) NOT NULL,
  flag int          NOT NULL DEFAULT 1,
  gsbh varchar(10)  NOT NULL DEFAULT '',
  PRIMARY KEY (mch, flag, gsbh)
);

-- Detail columns of a receipt: key, name, width, printed or not.
CREATE TABLE s_print_mx (
  zd   varchar(20) NOT NULL PRIMARY KEY,
  mch  varchar(50) NOT NULL DEFAULT '',
  wd   int         NOT NULL DEFAULT 0,
  flag bit         NOT NULL DEFAULT 1
);

-- Tail items of a receipt, printed in `xh` order.
CREATE TABLE s_print_eof (
  zd   varchar(20) NOT NULL PRIMARY KEY,
  mch  varchar(50) NOT NULL DEFAULT '',
  xh   int         NOT NULL DEFAULT 0,
  flag bit         NOT NULL DEFAULT 1
);

INSERT INTO s_print_title (mch, flag, gsbh) VALUES
  ('欢迎光临', 1, ''),
  ('谢谢惠顾，欢迎再次光临！', 0, '001');

INSERT INTO s_print_mx (zd, mch, wd, flag) VALUES
  ('mch', '商品名称', 12, 1),
  ('sl', '数量', 5, 1),
  ('dj', '单价', 7, 1),
  ('je', '金额', 8, 1);

INSERT INTO s_print_eof (zd, mch, xh, flag) VALUES
  ('dh', '单号', 1, 1),
  ('rq', '日期', 2, 1),
  ('czy', '收银员', 3, 1),
  ('cardbh', '会员卡号', 4, 1),
  ('yfje', '应付金额', 5, 1),
  ('ssje', '实收金额', 6, 1),
  ('zhl', '找零', 7, 1),
  ('ye', '卡余额', 8, 1),
  ('jf', '卡积分', 9, 1);
