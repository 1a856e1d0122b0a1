-- The ledger's rules the database enforces: opening balances, whole cents, cards that cannot go.
-- SQLite's form of the triggers; postgresql/095_ledger.sql holds their twins, one for one.

CREATE TRIGGER tr_s_card_opening AFTER INSERT ON s_card
BEGIN
  UPDATE s_card SET qcye = new.ye, qcdzye = new.dzye, qcjf = new.jf, qcljjf = new.ljjf WHERE bh = new.bh;
END;

CREATE TRIGGER tr_s_card_cents_ins BEFORE INSERT ON s_card
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.ye) OR NOT vm_cents(new.dzye) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.ljjf) OR NOT vm_cents(new.qcye) OR NOT vm_cents(new.qcdzye) OR NOT vm_cents(new.qcjf) OR NOT vm_cents(new.qcljjf);
END;

CREATE TRIGGER tr_s_card_cents_upd BEFORE UPDATE OF ye, dzye, jf, ljjf, qcye, qcdzye, qcjf, qcljjf ON s_card
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.ye) OR NOT vm_cents(new.dzye) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.ljjf) OR NOT vm_cents(new.qcye) OR NOT vm_cents(new.qcdzye) OR NOT vm_cents(new.qcjf) OR NOT vm_cents(new.qcljjf);
END;

CREATE TRIGGER tr_t_chzh_cents_ins BEFORE INSERT ON t_chzh
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je) OR NOT vm_cents(new.zhdje) OR NOT vm_cents(new.jf);
END;

CREATE TRIGGER tr_t_chzh_cents_upd BEFORE UPDATE OF je, zhdje, jf ON t_chzh
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je) OR NOT vm_cents(new.zhdje) OR NOT vm_cents(new.jf);
END;

CREATE TRIGGER tr_t_jjf_cents_ins BEFORE INSERT ON t_jjf
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.jf);
END;

CREATE TRIGGER tr_t_jjf_cents_upd BEFORE UPDATE OF jf ON t_jjf
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.jf);
END;

CREATE TRIGGER tr_t_dzqb_cents_ins BEFORE INSERT ON t_dzqb
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_dzqb_cents_upd BEFORE UPDATE OF je ON t_dzqb
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_spxc_mx_cents_ins BEFORE INSERT ON t_spxc_mx
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_spxc_mx_cents_upd BEFORE UPDATE OF dj, je ON t_spxc_mx
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_spxs_cents_ins BEFORE INSERT ON t_spxs
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_spxs_cents_upd BEFORE UPDATE OF je ON t_spxs
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_sale_hz_cents_ins BEFORE INSERT ON t_sale_hz
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.xj) OR NOT vm_cents(new.chzh) OR NOT vm_cents(new.yinlian) OR NOT vm_cents(new.yhq) OR NOT vm_cents(new.xsk) OR NOT vm_cents(new.qd) OR NOT vm_cents(new.dzqb) OR NOT vm_cents(new.ysje) OR NOT vm_cents(new.ssje) OR NOT vm_cents(new.zhl) OR NOT vm_cents(new.jckje) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.jljf);
END;

CREATE TRIGGER tr_t_sale_hz_cents_upd BEFORE UPDATE OF xj, chzh, yinlian, yhq, xsk, qd, dzqb, ysje, ssje, zhl, jckje, jf, jljf ON t_sale_hz
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.xj) OR NOT vm_cents(new.chzh) OR NOT vm_cents(new.yinlian) OR NOT vm_cents(new.yhq) OR NOT vm_cents(new.xsk) OR NOT vm_cents(new.qd) OR NOT vm_cents(new.dzqb) OR NOT vm_cents(new.ysje) OR NOT vm_cents(new.ssje) OR NOT vm_cents(new.zhl) OR NOT vm_cents(new.jckje) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.jljf);
END;

CREATE TRIGGER tr_t_sale_mx_cents_ins BEFORE INSERT ON t_sale_mx
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_sale_mx_cents_upd BEFORE UPDATE OF dj, je ON t_sale_mx
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_sale_mx_tmp_cents_ins BEFORE INSERT ON t_sale_mx_tmp
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_t_sale_mx_tmp_cents_upd BEFORE UPDATE OF dj, je ON t_sale_mx_tmp
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je);
END;

CREATE TRIGGER tr_s_card_delete BEFORE DELETE ON s_card
BEGIN
  SELECT RAISE(ABORT, '卡有余额不能删除!') WHERE old.ye <> 0;
  SELECT RAISE(ABORT, '卡有电子钱包余额不能删除!') WHERE old.dzye <> 0;
  SELECT RAISE(ABORT, '卡有积分不能删除!') WHERE old.jf <> 0;
  SELECT RAISE(ABORT, '卡有未用完的计次项目不能删除!')
   WHERE EXISTS (SELECT 1 FROM t_spxc WHERE bh = old.bh AND sl > 0);
  SELECT RAISE(ABORT, '卡有未用完的限时项目不能删除!')
   WHERE EXISTS (SELECT 1 FROM t_spxs WHERE bh = old.bh AND vm_xs_usable(endrq) = 1);
  SELECT RAISE(ABORT, '卡有未结帐的消费不能删除!')
   WHERE EXISTS (SELECT 1 FROM t_sale_mx_tmp WHERE cardbh = old.bh AND jzh = 0);
END;
