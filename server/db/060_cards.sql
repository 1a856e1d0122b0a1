-- Member cards: what the card register and the card editor need beyond the card table.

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
