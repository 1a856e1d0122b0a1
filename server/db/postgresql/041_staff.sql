-- Staff: an operator's permission rows follow the operator.
-- PostgreSQL's form of the triggers of sqlite/041_staff.sql, one for one.

CREATE FUNCTION tr_s_czy_qx_code() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE s_czy_qx SET bh = NEW.bh WHERE bh = OLD.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_czy_qx_code AFTER UPDATE OF bh ON s_czy
  FOR EACH ROW WHEN (NEW.bh <> OLD.bh) EXECUTE FUNCTION tr_s_czy_qx_code();

CREATE FUNCTION tr_s_czy_qx_delete() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM s_czy_qx WHERE bh = OLD.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_czy_qx_delete AFTER DELETE ON s_czy FOR EACH ROW EXECUTE FUNCTION tr_s_czy_qx_delete();
