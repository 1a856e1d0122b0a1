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

-- Why a card cannot go (the first reason), for the card register to say before it asks; the
-- trigger tr_s_card_delete refuses the deletion on the same conditions, whichever client asks.
CREATE VIEW v_card_keep AS
  SELECT c.bh AS bh,
         (SELECT CAST(CASE WHEN c.ye <> 0 THEN '卡有余额不能删除!'
              WHEN c.dzye <> 0 THEN '卡有电子钱包余额不能删除!'
              WHEN c.jf <> 0 THEN '卡有积分不能删除!'
              WHEN EXISTS (SELECT 1 FROM t_spxc WHERE bh = c.bh AND sl > 0) THEN '卡有未用完的计次项目不能删除!'
              WHEN EXISTS (SELECT 1 FROM t_spxs WHERE bh = c.bh AND vm_xs_usable(endrq) = 1) THEN '卡有未用完的限时项目不能删除!'
              WHEN EXISTS (SELECT 1 FROM t_sale_mx_tmp WHERE cardbh = c.bh AND jzh = 0) THEN '卡有未结帐的消费不能删除!'
         END AS varchar(200)) UNION ALL SELECT wb FROM t_zdlx) AS why
  FROM s_card c;

-- The audit reads a card's posted limited-count uses by card and goods.
CREATE INDEX ix_t_sale_mx_cardbh_bh ON t_sale_mx (cardbh, bh);
