-- Rows every new database starts with. The version row (sn = -1) is written by the
-- template builder from the build's version.

INSERT INTO s_gs (bh, mch) VALUES ('001', '总公司');

INSERT INTO s_czy (bh, mch, zjm, gsbh, flag, mm) VALUES ('admin', '系统管理员', 'adminXTGLY', '001', 1, '');

-- Every numbered parameter with its default. Row 1 exists only while IC card management is
-- on (its value is the scrambled card password), so a new database has row 2 instead: off.
-- Rows 14 and 15 (cash drawer, customer display) are kept in Config.ini by the settings window;
-- their rows stay for the windows that read the whole table.
INSERT INTO s_system_param (sn, paramvalue, remark) VALUES
  (-2, '', ''),
  (2, '', '启用IC卡管理'),
  (3, '0', '结帐时不允许手动输入会员卡号'),
  (4, '0', '会员自动升级'),
  (5, '0', '会员一次消费'),
  (6, '0', '推荐1名会员,介绍人奖励'),
  (7, '0', '充值积分'),
  (8, '1', '消费使用卡储值积分'),
  (9, '0', '消费使用计次卡积分'),
  (10, '0', '结帐是打印小票分数'),
  (11, '2', '小票打印份数'),
  (12, '0', '结帐时自动将应收金额取整'),
  (13, '0', '结帐时自动将应收金额四舍五入'),
  (14, '0', ''),
  (15, '0', ''),
  (16, '0', '充值折对现金比例'),
  (17, '1', '充值折对现金比例值'),
  (18, '0', '会员卡结帐密码验证'),
  (19, '0', '会员卡兑换商品密码验证'),
  (20, '0', '计次卡次数累计'),
  (21, '0', '电子钱包累计'),
  (22, '1', '积分公式'),
  (23, '1', '现金、银联积分'),
  (24, '0', '消费使用优惠劵积分'),
  (25, '1', '结帐后打印小票'),
  (26, '0', '电子钱包打折'),
  (27, '0', '消费介绍人奖励'),
  (28, '0', '签单积分'),
  (29, 'COM1', ''),
  (30, '1', '启动生日提醒'),
  (31, '0', '消费提醒'),
  (32, '0', '会员一次消费介绍人积分'),
  (33, '0', '兑换商品参于进销存'),
  (34, '0', '快速限次'),
  (35, '0', '快速限时'),
  (36, '十分位', '四舍五入位数'),
  (37, '', '单位名称'),
  (38, '1', '现金结账'),
  (39, '1', '银联结账'),
  (40, '1', '储值卡结账'),
  (41, '1', '优惠券结账'),
  (42, '1', '电子钱包结账'),
  (43, '0', '消费显示照片'),
  (44, '照片一', '跟踪服务效果照片'),
  (45, '照片二', '跟踪服务效果照片'),
  (46, '照片三', '跟踪服务效果照片'),
  -- The digest of the password a new operator gets when none is typed ("730264").
  (47, '6acd62a9dbf1b96d8359bdd7e4439f70', '新操作员默认密码');

INSERT INTO s_cs_zhi (bh, mch) VALUES
  (1, '汉'),
  (2, '身份证'), (2, '军人证'), (2, '学生证'), (2, '驾驶证'),
  (3, '个'), (3, '瓶');
