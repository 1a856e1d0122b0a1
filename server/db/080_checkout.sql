-- Pending sale lines of the counter windows: the checkout (bs 0) and the quick channel (bs 1)
-- keep them per operator from the moment they are entered until posting marks them (jzh 1).
-- Lines are added, removed and voided through the procedures p_sale_tmp_add, p_sale_tmp_del and
-- p_sale_tmp_void, which keep the reserved counts of limited-count packages (t_spxc.tmpsl) in
-- step in the same transaction.
CREATE TABLE t_sale_mx_tmp (
  czy     varchar(20)   NOT NULL,
  bh      varchar(20)   NOT NULL,
  dj      decimal(18,2) NOT NULL DEFAULT 0,
  sl      decimal(18,2) NOT NULL DEFAULT 0,
  zhl     decimal(18,4) NOT NULL DEFAULT 1,
  je      decimal(18,2) NOT NULL DEFAULT 0,
  bzh     varchar(100)  NULL,
  flag    int           NOT NULL DEFAULT 0,
  gsbh    varchar(10)   NULL,
  cardbh  varchar(30)   NULL,
  hybh    varchar(20)   NULL,
  hyzjm   varchar(60)   NULL,
  cardzjm varchar(60)   NULL,
  mch     varchar(50)   NULL,
  bs      int           NOT NULL DEFAULT 0,
  xsy     varchar(20)   NULL,
  xsymch  varchar(20)   NULL,
  id      int           NOT NULL,
  jzh     int           NOT NULL DEFAULT 0,
  dw      varchar(10)   NULL,
  CHECK (flag IN (0, 1, 2, 3) AND bs IN (0, 1) AND jzh IN (0, 1))
);
-- A line number names one pending line of one operator in one window.
CREATE UNIQUE INDEX ux_t_sale_mx_tmp_pending ON t_sale_mx_tmp (czy, bs, id) WHERE jzh = 0;
-- Pending lines by card (posted lines stay, marked, and every reader by card asks for pending ones).
CREATE INDEX ix_t_sale_mx_tmp_card ON t_sale_mx_tmp (cardbh, bh) WHERE jzh = 0;
