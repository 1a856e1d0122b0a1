-- Catalogues: the triggers that mark a row "used" once another row refers to it.
-- PostgreSQL's form of the triggers of sqlite/020_catalogues.sql, one for one.

CREATE FUNCTION tr_s_goods_used_type() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_goods_type SET used = 1 WHERE bh = NEW.lbbh AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_goods_used_type AFTER INSERT ON s_goods
  FOR EACH ROW WHEN (NEW.lbbh IS NOT NULL) EXECUTE FUNCTION tr_s_goods_used_type();
CREATE TRIGGER tr_s_goods_used_type_upd AFTER UPDATE OF lbbh ON s_goods
  FOR EACH ROW WHEN (NEW.lbbh IS NOT NULL) EXECUTE FUNCTION tr_s_goods_used_type();

CREATE FUNCTION tr_s_dep_used_gs() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_gs SET used = 1 WHERE bh = NEW.gsbh AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_dep_used_gs AFTER INSERT ON s_dep
  FOR EACH ROW WHEN (NEW.gsbh IS NOT NULL) EXECUTE FUNCTION tr_s_dep_used_gs();
CREATE TRIGGER tr_s_dep_used_gs_upd AFTER UPDATE OF gsbh ON s_dep
  FOR EACH ROW WHEN (NEW.gsbh IS NOT NULL) EXECUTE FUNCTION tr_s_dep_used_gs();

CREATE FUNCTION tr_s_czy_used() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_gs SET used = 1 WHERE bh = NEW.gsbh AND used = 0;
  UPDATE s_dep SET used = 1 WHERE bh = NEW.depbh AND used = 0;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_czy_used AFTER INSERT ON s_czy FOR EACH ROW EXECUTE FUNCTION tr_s_czy_used();
CREATE TRIGGER tr_s_czy_used_upd AFTER UPDATE OF gsbh, depbh ON s_czy FOR EACH ROW EXECUTE FUNCTION tr_s_czy_used();
