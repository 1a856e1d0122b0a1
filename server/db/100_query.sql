-- The universal query: the queryable fields of each table and the named condition sets.

-- One row per queryable field of a table (name), read in id order.
CREATE TABLE T_wnchx_zd (
  name    varchar(30)  NOT NULL,
  id      int          NOT NULL,
  zd      varchar(30)  NOT NULL,
  mch     varchar(30)  NOT NULL,
  zjmflag bit          NOT NULL DEFAULT 0,
  bs      bit          NOT NULL DEFAULT 0,
  zhi     varchar(400) NULL DEFAULT '',
  jsflag  int          NOT NULL DEFAULT 0,
  zd1     varchar(30)  NULL DEFAULT '',
  zd2     varchar(30)  NULL DEFAULT '',
  jsname  varchar(30)  NULL DEFAULT '',
  zd3     varchar(30)  NULL DEFAULT '',
  jssql   varchar(400) NULL DEFAULT '',
  PRIMARY KEY (name, id)
);

-- One row per line of a named condition set (name, tjname), lines numbered by id.
CREATE TABLE T_wnchx_tj (
  id      int          NOT NULL,
  name    varchar(30)  NOT NULL,
  tjname  varchar(50)  NOT NULL,
  zkh     varchar(2)   NULL DEFAULT '',
  zdmch   varchar(30)  NULL DEFAULT '',
  zdname  varchar(30)  NULL DEFAULT '',
  tj      varchar(10)  NULL DEFAULT '',
  zhi     varchar(100) NULL DEFAULT '',
  ykh     varchar(2)   NULL DEFAULT '',
  gxmch   varchar(10)  NULL DEFAULT '',
  gx      varchar(5)   NULL DEFAULT '',
  zjmflag bit          NOT NULL DEFAULT 0,
  jssql   varchar(500) NULL DEFAULT '',
  PRIMARY KEY (name, tjname, id)
);

INSERT INTO T_wnchx_zd (name, id, zd, mch, zjmflag, bs, zhi, jsflag) VALUES
  ('s_hy_ren', 1, 'bh', '会员编号', 0, 0, '', 0),
  ('s_hy_ren', 2, 'mch', '姓名', 0, 0, '', 0),
  ('s_hy_ren', 3, 'zjm', '助记码', 1, 0, '', 0),
  ('s_hy_ren', 4, 'sex', '性别', 0, 0, 'select ''男'' as zhi union all select ''女''', 0),
  ('s_hy_ren', 5, 'sjtel', '手机', 0, 0, '', 0),
  ('s_hy_ren', 6, 'birth', '出生日期', 0, 0, '', 0),
  ('s_hy_ren', 7, 'rq', '登记日期', 0, 0, '', 0),
  ('s_hy_ren', 8, 'gsbh', '登记门店', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('t_chzh', 1, 'bh', '会员卡号', 0, 0, '', 0),
  ('t_chzh', 2, 'xxbh', '会员编号', 0, 0, '', 0),
  ('t_chzh', 3, 'cardzjm', '卡助记码', 1, 0, '', 0),
  ('t_chzh', 4, 'je', '充值金额', 0, 0, '', 0),
  ('t_chzh', 5, 'fkfsh', '付款方式', 0, 0, '', 0),
  ('t_chzh', 6, 'rq', '充值日期', 0, 0, '', 0),
  ('t_chzh', 7, 'czy', '收银员', 0, 1, 'select bh || ''-'' || mch as zhi from s_czy order by bh', 0),
  ('t_chzh', 8, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0),
  ('s_card', 1, 'bh', '会员卡号', 0, 0, '', 0),
  ('s_card', 2, 'xxbh', '会员编号', 0, 0, '', 0),
  ('s_card', 3, 'mch', '姓名', 0, 0, '', 0),
  ('s_card', 4, 'cardzjm', '卡助记码', 1, 0, '', 0),
  ('s_card', 5, 'type', '卡类型', 0, 0, 'select mch as zhi from s_card_type order by bh', 0),
  ('s_card', 6, 'state', '状态', 0, 0, 'select ''启用'' as zhi union all select ''停用'' union all select ''挂失'' union all select ''请假'' union all select ''注销''', 0),
  ('s_card', 7, 'jf', '当前积分', 0, 0, '', 0),
  ('s_card', 8, 'ye', '余额', 0, 0, '', 0),
  ('s_card', 9, 'rq', '发卡日期', 0, 0, '', 0),
  ('s_card', 10, 'endrq', '有效日期', 0, 0, '', 0),
  ('s_card', 11, 'gsbh', '分支机构', 0, 1, 'select bh || ''-'' || mch as zhi from s_gs order by bh', 0);
