-- Catalogues: the triggers that mark a row "used" once another row refers to it.
-- SQLite's form of the triggers; postgresql/020_catalogues.sql holds their twins, one for one.

-- A row is "used" once another row refers to it; only then may deleting it need care.
CREATE TRIGGER tr_s_goods_used_type AFTER INSERT ON s_goods WHEN new.lbbh IS NOT NULL
BEGIN UPDATE s_goods_type SET used = 1 WHERE bh = new.lbbh AND used = 0; END;
CREATE TRIGGER tr_s_goods_used_type_upd AFTER UPDATE OF lbbh ON s_goods WHEN new.lbbh IS NOT NULL
BEGIN UPDATE s_goods_type SET used = 1 WHERE bh = new.lbbh AND used = 0; END;
CREATE TRIGGER tr_s_dep_used_gs AFTER INSERT ON s_dep WHEN new.gsbh IS NOT NULL
BEGIN UPDATE s_gs SET used = 1 WHERE bh = new.gsbh AND used = 0; END;
CREATE TRIGGER tr_s_dep_used_gs_upd AFTER UPDATE OF gsbh ON s_dep WHEN new.gsbh IS NOT NULL
BEGIN UPDATE s_gs SET used = 1 WHERE bh = new.gsbh AND used = 0; END;
CREATE TRIGGER tr_s_czy_used AFTER INSERT ON s_czy
BEGIN
  UPDATE s_gs SET used = 1 WHERE bh = new.gsbh AND used = 0;
  UPDATE s_dep SET used = 1 WHERE bh = new.depbh AND used = 0;
END;

CREATE TRIGGER tr_s_czy_used_upd AFTER UPDATE OF gsbh, depbh ON s_czy
BEGIN
  UPDATE s_gs SET used = 1 WHERE bh = new.gsbh AND used = 0;
  UPDATE s_dep SET used = 1 WHERE bh = new.depbh AND used = 0;
END;
