-- The ledger's rules that the database itself enforces (docs/ledger.md):
--
-- 1. Every money column holds whole cents. A row whose amount is a text, has a fraction of a cent
--    or lies beyond the stored bound is refused ("金额必须精确到分"), never rounded behind the
--    writer's back: the writer rounds (or refuses) first, so the check, the balance and the
--    document all hold the same value. vm_cents() is the one test (server/sql/compat.cpp).
-- 2. A card's opening balances are the figures it was issued with (qcye, qcdzye, qcjf, qcljjf);
--    every later change of a balance is justified by a row.
-- 3. A card holding stored value, wallet money, points, usable package uses or pending sale lines
--    cannot be deleted, whichever client asks.

ALTER TABLE s_card ADD COLUMN qcye decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE s_card ADD COLUMN qcdzye decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE s_card ADD COLUMN qcjf decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE s_card ADD COLUMN qcljjf decimal(18,2) NOT NULL DEFAULT 0;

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

-- Why a card cannot go (the first reason), for the card register to say before it asks; the
-- trigger below refuses the deletion on the same conditions, whichever client asks.
CREATE VIEW v_card_keep AS
  SELECT c.bh AS bh,
         (SELECT CASE WHEN c.ye <> 0 THEN '卡有余额不能删除!'
              WHEN c.dzye <> 0 THEN '卡有电子钱包余额不能删除!'
              WHEN c.jf <> 0 THEN '卡有积分不能删除!'
              WHEN EXISTS (SELECT 1 FROM t_spxc WHERE bh = c.bh AND sl > 0) THEN '卡有未用完的计次项目不能删除!'
              WHEN EXISTS (SELECT 1 FROM t_spxs WHERE bh = c.bh AND vm_xs_usable(endrq) = 1) THEN '卡有未用完的限时项目不能删除!'
              WHEN EXISTS (SELECT 1 FROM t_sale_mx_tmp WHERE cardbh = c.bh AND jzh = 0) THEN '卡有未结帐的消费不能删除!'
         END UNION ALL SELECT wb FROM t_zdlx) AS why
  FROM s_card c;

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

-- The audit reads a card's posted limited-count uses by card and goods.
CREATE INDEX ix_t_sale_mx_cardbh_bh ON t_sale_mx (cardbh, bh);
