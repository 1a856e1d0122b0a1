-- Member cards: a card named as another card's referrer is in use.
-- PostgreSQL's form of the triggers of sqlite/060_cards.sql, one for one.

CREATE FUNCTION tr_s_card_jsr_used() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_card SET used = 1 WHERE bh = NEW.jsr AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_jsr_used AFTER INSERT ON s_card
  FOR EACH ROW WHEN (NEW.jsr IS NOT NULL AND NEW.jsr <> '') EXECUTE FUNCTION tr_s_card_jsr_used();
CREATE TRIGGER tr_s_card_jsr_used_upd AFTER UPDATE OF jsr ON s_card
  FOR EACH ROW WHEN (NEW.jsr IS NOT NULL AND NEW.jsr <> '') EXECUTE FUNCTION tr_s_card_jsr_used();
