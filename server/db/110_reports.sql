-- The member and sales reports: the indexes their statements use (each report reads a period of
-- one branch or of all branches; docs/reports.md), and the fields the universal query offers for
-- the tables they query.

-- Periods by day and branch.
DROP INDEX ix_t_chzh_rq;
CREATE INDEX ix_t_chzh_rq ON t_chzh (rq, gsbh);
DROP INDEX ix_t_th_lp_rq;
CREATE INDEX ix_t_th_lp_rq ON t_th_lp (rq, gsbh);
DROP INDEX ix_t_sale_mx_rq;
CREATE INDEX ix_t_sale_mx_rq ON t_sale_mx (rq, gsbh);
CREATE INDEX ix_t_spxc_mx_rq ON t_spxc_mx (rq, gsbh);
CREATE INDEX ix_t_spxs_rq ON t_spxs (rq, gsbh);
CREATE INDEX ix_t_card_jl_rq ON t_card_jl (rq);
-- Cards issued in a period (the card-sale commission).
CREATE INDEX ix_s_card_rq ON s_card (rq, gsbh);

INSERT INTO T_wnchx_zd (name, id, zd, mch, zjmflag, bs, zhi, jsflag) VALUES
  ('t_sale_hz', 1, 'cardbh', '会员卡号', 0, 0, '', 0),
  ('t_sale_hz', 2, 'hybh', '会员编号', 0, 0, '', 0),
  ('t_sale_hz', 3, 'cardzjm', '卡助记码', 1, 0, '', 0),
  ('t_sale_hz', 4, 'dh', '单据号', 0, 0, '', 0),
  ('t_sale_hz', 5, 'xxrq', '消费日期', 0, 0, '', 0),
  ('t_sale_hz', 6, 'ysje', '应收金额', 0, 0, '', 0),
  ('t_sale_hz', 7, 'czy', '收银员', 0, 1, 'select bh || ''-'' || mch as zhi from s_czy order by bh', 0),
  ('t_sale_hz', 8, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_sale_mx', 1, 'cardbh', '会员卡号', 0, 0, '', 0),
  ('t_sale_mx', 2, 'hybh', '会员编号', 0, 0, '', 0),
  ('t_sale_mx', 3, 'dh', '单号', 0, 0, '', 0),
  ('t_sale_mx', 4, 'bh', '商品编号', 0, 0, '', 0),
  ('t_sale_mx', 5, 'mch', '商品名称', 0, 0, '', 0),
  ('t_sale_mx', 6, 'rq', '消费日期', 0, 0, '', 0),
  ('t_sale_mx', 7, 'flag', '消费类型', 0, 0, '', 0),
  ('t_sale_mx', 8, 'xsy', '销售人员', 0, 1, 'select bh || ''-'' || mch as zhi from s_czy order by bh', 0),
  ('t_sale_mx', 9, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_th_lp', 1, 'cardbh', '会员卡号', 0, 0, '', 0),
  ('t_th_lp', 2, 'hybh', '会员编号', 0, 0, '', 0),
  ('t_th_lp', 3, 'cardzjm', '卡助记码', 1, 0, '', 0),
  ('t_th_lp', 4, 'bh', '商品编号', 0, 0, '', 0),
  ('t_th_lp', 5, 'rq', '兑换日期', 0, 0, '', 0),
  ('t_th_lp', 6, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_spxc_mx', 1, 'bh', '会员卡号', 0, 0, '', 0),
  ('t_spxc_mx', 2, 'xxbh', '会员编号', 0, 0, '', 0),
  ('t_spxc_mx', 3, 'cardzjm', '卡助记码', 1, 0, '', 0),
  ('t_spxc_mx', 4, 'spbh', '商品编号', 0, 0, '', 0),
  ('t_spxc_mx', 5, 'rq', '购买日期', 0, 0, '', 0),
  ('t_spxc_mx', 6, 'fkfsh', '付款方式', 0, 0, '', 0),
  ('t_spxc_mx', 7, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_spxs', 1, 'bh', '会员卡号', 0, 0, '', 0),
  ('t_spxs', 2, 'xxbh', '会员编号', 0, 0, '', 0),
  ('t_spxs', 3, 'cardzjm', '卡助记码', 1, 0, '', 0),
  ('t_spxs', 4, 'spbh', '商品编号', 0, 0, '', 0),
  ('t_spxs', 5, 'rq', '购买日期', 0, 0, '', 0),
  ('t_spxs', 6, 'fkfsh', '付款方式', 0, 0, '', 0),
  ('t_spxs', 7, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('T_spxc', 1, 'bh', '会员卡号', 0, 0, '', 0),
  ('T_spxc', 2, 'spbh', '商品编号', 0, 0, '', 0),
  ('T_spxc', 3, 'endrq', '有效日期', 0, 0, '', 0),
  ('T_spxs', 1, 'bh', '会员卡号', 0, 0, '', 0),
  ('T_spxs', 2, 'xxbh', '会员编号', 0, 0, '', 0),
  ('T_spxs', 3, 'spbh', '商品编号', 0, 0, '', 0),
  ('T_spxs', 4, 'endrq', '有效日期', 0, 0, '', 0),
  ('T_spxs', 5, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0);
