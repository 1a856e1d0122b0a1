-- Members and cards: the triggers that mark what a card refers to as used.
-- PostgreSQL's form of the triggers of sqlite/030_members_cards.sql, one for one.
--
-- PostgreSQL runs a row's AFTER triggers when its statement ends, SQLite right after the row; the
-- writers insert one row per statement, so the outcome is the same.

CREATE FUNCTION tr_s_card_used() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_hy_ren SET used = 1 WHERE bh = NEW.xxbh AND used = 0;
  UPDATE s_card_type SET used = 1 WHERE mch = NEW.type AND used = 0;
  UPDATE s_gs SET used = 1 WHERE bh = NEW.gsbh AND used = 0;
  UPDATE s_czy SET used = 1 WHERE bh = NEW.xsy AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_used AFTER INSERT ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_used();

CREATE FUNCTION tr_s_card_used_upd() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_hy_ren SET used = 1 WHERE bh = NEW.xxbh AND used = 0;
  UPDATE s_card_type SET used = 1 WHERE mch = NEW.type AND used = 0;
  UPDATE s_czy SET used = 1 WHERE bh = NEW.xsy AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_used_upd AFTER UPDATE OF xxbh, type, xsy ON s_card
  FOR EACH ROW EXECUTE FUNCTION tr_s_card_used_upd();
