-- Members and cards: the triggers that mark what a card refers to as used.
-- SQLite's form of the triggers; postgresql/030_members_cards.sql holds their twins, one for one.

CREATE TRIGGER tr_s_card_used AFTER INSERT ON s_card
BEGIN
  UPDATE s_hy_ren SET used = 1 WHERE bh = new.xxbh AND used = 0;
  UPDATE s_card_type SET used = 1 WHERE mch = new.type AND used = 0;
  UPDATE s_gs SET used = 1 WHERE bh = new.gsbh AND used = 0;
  UPDATE s_czy SET used = 1 WHERE bh = new.xsy AND used = 0;
END;

CREATE TRIGGER tr_s_card_used_upd AFTER UPDATE OF xxbh, type, xsy ON s_card
BEGIN
  UPDATE s_hy_ren SET used = 1 WHERE bh = new.xxbh AND used = 0;
  UPDATE s_card_type SET used = 1 WHERE mch = new.type AND used = 0;
  UPDATE s_czy SET used = 1 WHERE bh = new.xsy AND used = 0;
END;
