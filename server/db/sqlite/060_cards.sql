-- Member cards: a card named as another card's referrer is in use.
-- SQLite's form of the triggers; postgresql/060_cards.sql holds their twins, one for one.

-- A card named as another card's referrer is in use.
CREATE TRIGGER tr_s_card_jsr_used AFTER INSERT ON s_card
  WHEN new.jsr IS NOT NULL AND new.jsr <> ''
BEGIN
  UPDATE s_card SET used = 1 WHERE bh = new.jsr AND used = 0;
END;

CREATE TRIGGER tr_s_card_jsr_used_upd AFTER UPDATE OF jsr ON s_card
  WHEN new.jsr IS NOT NULL AND new.jsr <> ''
BEGIN
  UPDATE s_card SET used = 1 WHERE bh = new.jsr AND used = 0;
END;
