-- Card services: reissue, leave, batch issue and cash withdrawal (docs/cards.md). The procedures
-- p_card_bf, p_card_gh, p_card_ys, p_cl_qj, p_card_pl and p_card_qxj (server/cardprocedures.cpp)
-- do the work, each in one transaction; the tables and triggers here keep what they write sound
-- whichever client writes.

-- The state a card had when it went on leave, restored when the leave ends.
ALTER TABLE s_card ADD COLUMN qjstate varchar(4) NULL;
-- What a batch-issued card's buyer paid (sjje, fkfsh) and who issued it (czy).
ALTER TABLE s_card ADD COLUMN sjje decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE s_card ADD COLUMN fkfsh varchar(10) NULL;
ALTER TABLE s_card ADD COLUMN czy varchar(20) NULL;

-- Reissues: the balances a reissue moved from the old card to the new one. The old card keeps
-- its history and is cancelled; docs/ledger.md counts these rows on both cards.
CREATE TABLE t_card_bf (
  id     integer       PRIMARY KEY AUTOINCREMENT,
  oldbh  varchar(30)   NOT NULL,
  newbh  varchar(30)   NOT NULL,
  ye     decimal(18,2) NOT NULL DEFAULT 0,
  dzye   decimal(18,2) NOT NULL DEFAULT 0,
  jf     decimal(18,2) NOT NULL DEFAULT 0,
  ljjf   decimal(18,2) NOT NULL DEFAULT 0,
  rq     varchar(20)   NULL,
  czy    varchar(20)   NULL,
  czymch varchar(20)   NULL,
  gsbh   varchar(10)   NULL
);
CREATE INDEX ix_t_card_bf_oldbh ON t_card_bf (oldbh);
CREATE INDEX ix_t_card_bf_newbh ON t_card_bf (newbh);

-- Cash withdrawals from the stored value. A row lowers the card's stored value in the statement
-- (and so the transaction) that writes it; it is refused unless the amount is whole cents above
-- 0, the card is in use ("启用", not on leave) and holds at least the amount. Writers queue for
-- the database's write lock before the check reads the balance, so two counters withdrawing at
-- once never take more than the card holds.
CREATE TABLE T_Card_qxj (
  id     integer       PRIMARY KEY AUTOINCREMENT,
  bh     varchar(30)   NOT NULL,
  czy    varchar(20)   NULL,
  czymch varchar(20)   NULL,
  je     decimal(18,2) NOT NULL DEFAULT 0,
  rq     varchar(20)   NULL,
  hybh   varchar(20)   NULL,
  hyzjm  varchar(60)   NULL,
  mch    varchar(20)   NULL,
  gsbh   varchar(10)   NULL
);
CREATE INDEX ix_T_Card_qxj_bh ON T_Card_qxj (bh);
CREATE INDEX ix_T_Card_qxj_rq ON T_Card_qxj (rq);

-- The password of batch-issued cards, as its digest (the digest of "730264").
INSERT INTO s_system_param (sn, paramvalue, remark) VALUES
  (48, '6acd62a9dbf1b96d8359bdd7e4439f70', '批量发卡默认密码');
