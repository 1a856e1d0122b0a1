-- The leave and extension log read by "会员卡请假、延时表": one row per leave, extension or end of
-- leave, written by p_card_ys and p_cl_qj in the transaction that changes the card, so the log
-- never shows a change that did not happen nor misses one that did.
CREATE TABLE t_card_ysjl (
  id     integer       PRIMARY KEY AUTOINCREMENT,
  bh     varchar(30)   NOT NULL,   -- the card
  hybh   varchar(20)   NULL,       -- its member at the time
  rq     varchar(20)   NOT NULL,   -- when, "yyyy-mm-dd hh:mm:ss"
  sl     int           NOT NULL DEFAULT 0,  -- days of the leave or extension (0 for an end of leave)
  flag   varchar(10)   NOT NULL,   -- "请假", "延时" or "销假"
  ysflag varchar(40)   NULL,       -- what moved: "会员卡", "限次商品", "限时商品", joined by "、"
  czy    varchar(20)   NULL,       -- the operator
  gsbh   varchar(10)   NULL        -- the operator's branch (the card's for the server itself)
);
CREATE INDEX ix_t_card_ysjl_rq ON t_card_ysjl (rq, gsbh);
CREATE INDEX ix_t_card_ysjl_bh ON t_card_ysjl (bh);

-- The withdrawal list opens on the operator's branch.
CREATE INDEX ix_T_Card_qxj_gsbh ON T_Card_qxj (gsbh, rq);
