-- Posting a sale: the procedure p_save_jzh (server/postingprocedures.cpp) turns an operator's
-- pending lines into one sales document (t_sale_hz with its lines t_sale_mx) and applies it to the
-- card in the same transaction. docs/posting.md states the rules.

-- What a document keeps besides the payment split of the counter:
--   hyzjm  the member mnemonic of the card
--   jckje  the amount of the limited-count lines (they cost nothing at the counter)
--   jsr    the introducer chosen at this sale (a card number)
--   jf     points the card earned with this document
--   jljsr  the introducer card rewarded for this document, jljf its reward points
--   bs     the window the lines came from: 0 checkout, 1 quick channel
ALTER TABLE t_sale_hz ADD COLUMN hyzjm varchar(60) NULL;
ALTER TABLE t_sale_hz ADD COLUMN jckje decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE t_sale_hz ADD COLUMN jsr varchar(30) NULL;
ALTER TABLE t_sale_hz ADD COLUMN jf decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE t_sale_hz ADD COLUMN jljsr varchar(30) NULL;
ALTER TABLE t_sale_hz ADD COLUMN jljf decimal(18,2) NOT NULL DEFAULT 0;
ALTER TABLE t_sale_hz ADD COLUMN bs int NOT NULL DEFAULT 0;
CREATE INDEX ix_t_sale_hz_czy ON t_sale_hz (czy, jbflag);

-- The receipt's header row: each tail item's `zhi` is one select-list item over t_sale_hz that
-- gives the column named by its `zd`. The balances are read right after posting, so they are the
-- card's new ones.
ALTER TABLE s_print_eof ADD COLUMN zhi varchar(200) NOT NULL DEFAULT '';
UPDATE s_print_eof SET zhi = zd;
UPDATE s_print_eof SET zhi = 'xxrq as rq' WHERE zd = 'rq';
UPDATE s_print_eof SET zhi = '(select mch from s_czy where bh=t_sale_hz.czy) as czy' WHERE zd = 'czy';
UPDATE s_print_eof SET zhi = 'ysje as yfje' WHERE zd = 'yfje';
UPDATE s_print_eof SET zhi = '(select ye from s_card where bh=t_sale_hz.cardbh) as ye' WHERE zd = 'ye';
UPDATE s_print_eof SET zhi = '(select jf from s_card where bh=t_sale_hz.cardbh) as jf' WHERE zd = 'jf';
INSERT INTO s_print_eof (zd, mch, xh, flag, zhi) VALUES
  ('xj', '现金', 0, 1, 'xj'),
  ('yinlian', '银联刷卡', 0, 1, 'yinlian'),
  ('chzh', '储值卡', 0, 1, 'chzh'),
  ('yhq', '优惠劵', 0, 1, 'yhq'),
  ('qd', '签单金额', 0, 1, 'qd'),
  ('dzqb', '电子钱包', 0, 1, 'dzqb');
-- Order: document, cashier and card, then what was due, how it was paid, and the card after it.
UPDATE s_print_eof SET xh = CASE zd
  WHEN 'dh' THEN 1 WHEN 'rq' THEN 2 WHEN 'czy' THEN 3 WHEN 'cardbh' THEN 4 WHEN 'yfje' THEN 5
  WHEN 'xj' THEN 6 WHEN 'yinlian' THEN 7 WHEN 'chzh' THEN 8 WHEN 'yhq' THEN 9 WHEN 'qd' THEN 10
  WHEN 'dzqb' THEN 11 WHEN 'ssje' THEN 12 WHEN 'zhl' THEN 13 WHEN 'ye' THEN 14 WHEN 'jf' THEN 15
  ELSE xh END;
