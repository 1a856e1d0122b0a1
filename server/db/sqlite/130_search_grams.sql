-- Substring searches by grams: the triggers that keep the gram tables and their counts.
-- SQLite's form of the triggers; postgresql/130_search_grams.sql holds their twins, one for one.

CREATE TRIGGER tr_s_card_search_ins AFTER INSERT ON s_card
BEGIN
  INSERT OR IGNORE INTO t_search_card (gram, bh)
    SELECT value, new.bh FROM json_each(vm_grams(new.cardzjm, new.mch, new.hyzjm));
END;

CREATE TRIGGER tr_s_card_search_upd AFTER UPDATE OF bh, cardzjm, mch, hyzjm ON s_card
BEGIN
  DELETE FROM t_search_card
   WHERE bh = old.bh AND gram IN (SELECT value FROM json_each(vm_grams(old.cardzjm, old.mch, old.hyzjm)));
  INSERT OR IGNORE INTO t_search_card (gram, bh)
    SELECT value, new.bh FROM json_each(vm_grams(new.cardzjm, new.mch, new.hyzjm));
END;

CREATE TRIGGER tr_s_card_search_del AFTER DELETE ON s_card
BEGIN
  DELETE FROM t_search_card
   WHERE bh = old.bh AND gram IN (SELECT value FROM json_each(vm_grams(old.cardzjm, old.mch, old.hyzjm)));
END;

CREATE TRIGGER tr_s_hy_ren_search_ins AFTER INSERT ON s_hy_ren
BEGIN
  INSERT OR IGNORE INTO t_search_member (gram, bh)
    SELECT value, new.bh FROM json_each(vm_grams(new.zjm, new.mch));
END;

CREATE TRIGGER tr_s_hy_ren_search_upd AFTER UPDATE OF bh, zjm, mch ON s_hy_ren
BEGIN
  DELETE FROM t_search_member
   WHERE bh = old.bh AND gram IN (SELECT value FROM json_each(vm_grams(old.zjm, old.mch)));
  INSERT OR IGNORE INTO t_search_member (gram, bh)
    SELECT value, new.bh FROM json_each(vm_grams(new.zjm, new.mch));
END;

CREATE TRIGGER tr_s_hy_ren_search_del AFTER DELETE ON s_hy_ren
BEGIN
  DELETE FROM t_search_member
   WHERE bh = old.bh AND gram IN (SELECT value FROM json_each(vm_grams(old.zjm, old.mch)));
END;

CREATE TRIGGER tr_t_search_card_n_ins AFTER INSERT ON t_search_card
BEGIN
  INSERT INTO t_search_card_n (gram, n) VALUES (new.gram, 1) ON CONFLICT (gram) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER tr_t_search_card_n_del AFTER DELETE ON t_search_card
BEGIN
  UPDATE t_search_card_n SET n = n - 1 WHERE gram = old.gram;
END;

CREATE TRIGGER tr_t_search_member_n_ins AFTER INSERT ON t_search_member
BEGIN
  INSERT INTO t_search_member_n (gram, n) VALUES (new.gram, 1) ON CONFLICT (gram) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER tr_t_search_member_n_del AFTER DELETE ON t_search_member
BEGIN
  UPDATE t_search_member_n SET n = n - 1 WHERE gram = old.gram;
END;

CREATE TRIGGER tr_t_sale_hz_search_ins AFTER INSERT ON t_sale_hz WHEN new.cardzjm IS NOT NULL
BEGIN
  INSERT OR IGNORE INTO t_sale_zjm (zjm) VALUES (new.cardzjm);
END;

CREATE TRIGGER tr_t_sale_hz_search_upd AFTER UPDATE OF cardzjm ON t_sale_hz WHEN new.cardzjm IS NOT NULL
BEGIN
  INSERT OR IGNORE INTO t_sale_zjm (zjm) VALUES (new.cardzjm);
END;

CREATE TRIGGER tr_t_sale_zjm_search_ins AFTER INSERT ON t_sale_zjm
BEGIN
  INSERT OR IGNORE INTO t_search_sale (gram, bh)
    SELECT value, new.zjm FROM json_each(vm_grams(new.zjm));
END;

CREATE TRIGGER tr_t_search_sale_n_ins AFTER INSERT ON t_search_sale
BEGIN
  INSERT INTO t_search_sale_n (gram, n) VALUES (new.gram, 1) ON CONFLICT (gram) DO UPDATE SET n = n + 1;
END;
