-- Substring searches by grams: the triggers that keep the gram tables and their counts.
-- PostgreSQL's form of the triggers of sqlite/130_search_grams.sql, one for one.

CREATE FUNCTION tr_s_card_search_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_search_card (gram, bh)
    SELECT value, NEW.bh FROM json_each(vm_grams(NEW.cardzjm, NEW.mch, NEW.hyzjm))
  ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_search_ins AFTER INSERT ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_search_ins();

CREATE FUNCTION tr_s_card_search_upd() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM t_search_card
   WHERE bh = OLD.bh AND gram IN (SELECT value FROM json_each(vm_grams(OLD.cardzjm, OLD.mch, OLD.hyzjm)));
  INSERT INTO t_search_card (gram, bh)
    SELECT value, NEW.bh FROM json_each(vm_grams(NEW.cardzjm, NEW.mch, NEW.hyzjm))
  ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_search_upd AFTER UPDATE OF bh, cardzjm, mch, hyzjm ON s_card
  FOR EACH ROW EXECUTE FUNCTION tr_s_card_search_upd();

CREATE FUNCTION tr_s_card_search_del() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM t_search_card
   WHERE bh = OLD.bh AND gram IN (SELECT value FROM json_each(vm_grams(OLD.cardzjm, OLD.mch, OLD.hyzjm)));
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_card_search_del AFTER DELETE ON s_card FOR EACH ROW EXECUTE FUNCTION tr_s_card_search_del();

CREATE FUNCTION tr_s_hy_ren_search_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_search_member (gram, bh)
    SELECT value, NEW.bh FROM json_each(vm_grams(NEW.zjm, NEW.mch))
  ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_hy_ren_search_ins AFTER INSERT ON s_hy_ren FOR EACH ROW EXECUTE FUNCTION tr_s_hy_ren_search_ins();

CREATE FUNCTION tr_s_hy_ren_search_upd() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM t_search_member
   WHERE bh = OLD.bh AND gram IN (SELECT value FROM json_each(vm_grams(OLD.zjm, OLD.mch)));
  INSERT INTO t_search_member (gram, bh)
    SELECT value, NEW.bh FROM json_each(vm_grams(NEW.zjm, NEW.mch))
  ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_hy_ren_search_upd AFTER UPDATE OF bh, zjm, mch ON s_hy_ren
  FOR EACH ROW EXECUTE FUNCTION tr_s_hy_ren_search_upd();

CREATE FUNCTION tr_s_hy_ren_search_del() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM t_search_member
   WHERE bh = OLD.bh AND gram IN (SELECT value FROM json_each(vm_grams(OLD.zjm, OLD.mch)));
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_hy_ren_search_del AFTER DELETE ON s_hy_ren FOR EACH ROW EXECUTE FUNCTION tr_s_hy_ren_search_del();

-- The counts per gram: PostgreSQL runs these when the statement that wrote the gram rows ends.
CREATE FUNCTION tr_t_search_card_n_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_search_card_n (gram, n) VALUES (NEW.gram, 1) ON CONFLICT (gram) DO UPDATE SET n = t_search_card_n.n + 1;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_search_card_n_ins AFTER INSERT ON t_search_card FOR EACH ROW EXECUTE FUNCTION tr_t_search_card_n_ins();

CREATE FUNCTION tr_t_search_card_n_del() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE t_search_card_n SET n = n - 1 WHERE gram = OLD.gram;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_search_card_n_del AFTER DELETE ON t_search_card FOR EACH ROW EXECUTE FUNCTION tr_t_search_card_n_del();

CREATE FUNCTION tr_t_search_member_n_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_search_member_n (gram, n) VALUES (NEW.gram, 1) ON CONFLICT (gram) DO UPDATE SET n = t_search_member_n.n + 1;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_search_member_n_ins AFTER INSERT ON t_search_member FOR EACH ROW EXECUTE FUNCTION tr_t_search_member_n_ins();

CREATE FUNCTION tr_t_search_member_n_del() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE t_search_member_n SET n = n - 1 WHERE gram = OLD.gram;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_search_member_n_del AFTER DELETE ON t_search_member FOR EACH ROW EXECUTE FUNCTION tr_t_search_member_n_del();

-- A document's mnemonic, written or changed, is noted once: one function for both triggers.
CREATE FUNCTION tr_t_sale_hz_search() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_sale_zjm (zjm) VALUES (NEW.cardzjm) ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_sale_hz_search_ins AFTER INSERT ON t_sale_hz
  FOR EACH ROW WHEN (NEW.cardzjm IS NOT NULL) EXECUTE FUNCTION tr_t_sale_hz_search();
CREATE TRIGGER tr_t_sale_hz_search_upd AFTER UPDATE OF cardzjm ON t_sale_hz
  FOR EACH ROW WHEN (NEW.cardzjm IS NOT NULL) EXECUTE FUNCTION tr_t_sale_hz_search();

CREATE FUNCTION tr_t_sale_zjm_search_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_search_sale (gram, bh)
    SELECT value, NEW.zjm FROM json_each(vm_grams(NEW.zjm))
  ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_sale_zjm_search_ins AFTER INSERT ON t_sale_zjm FOR EACH ROW EXECUTE FUNCTION tr_t_sale_zjm_search_ins();

CREATE FUNCTION tr_t_search_sale_n_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO t_search_sale_n (gram, n) VALUES (NEW.gram, 1) ON CONFLICT (gram) DO UPDATE SET n = t_search_sale_n.n + 1;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_t_search_sale_n_ins AFTER INSERT ON t_search_sale FOR EACH ROW EXECUTE FUNCTION tr_t_search_sale_n_ins();
