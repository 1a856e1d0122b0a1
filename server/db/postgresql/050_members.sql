-- Members: a member's photo, follow-up records and fingerprints belong to the member row.
-- PostgreSQL's form of the triggers of sqlite/050_members.sql, one for one.

CREATE FUNCTION tr_s_hy_ren_del() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM S_ren_photo WHERE bh = OLD.bh;
  DELETE FROM s_hy_gzk WHERE bh = OLD.bh;
  DELETE FROM s_hy_gzk_image WHERE bh = OLD.bh;
  DELETE FROM t_hand WHERE bh = OLD.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_hy_ren_del AFTER DELETE ON s_hy_ren FOR EACH ROW EXECUTE FUNCTION tr_s_hy_ren_del();

CREATE FUNCTION tr_s_hy_ren_ins() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM S_ren_photo WHERE bh = NEW.bh;
  DELETE FROM s_hy_gzk WHERE bh = NEW.bh;
  DELETE FROM s_hy_gzk_image WHERE bh = NEW.bh;
  DELETE FROM t_hand WHERE bh = NEW.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_hy_ren_ins AFTER INSERT ON s_hy_ren FOR EACH ROW EXECUTE FUNCTION tr_s_hy_ren_ins();

CREATE FUNCTION tr_s_hy_ren_bh() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM S_ren_photo WHERE bh = NEW.bh;
  DELETE FROM s_hy_gzk WHERE bh = NEW.bh;
  DELETE FROM s_hy_gzk_image WHERE bh = NEW.bh;
  DELETE FROM t_hand WHERE bh = NEW.bh;
  UPDATE S_ren_photo SET bh = NEW.bh WHERE bh = OLD.bh;
  UPDATE s_hy_gzk SET bh = NEW.bh WHERE bh = OLD.bh;
  UPDATE s_hy_gzk_image SET bh = NEW.bh WHERE bh = OLD.bh;
  UPDATE t_hand SET bh = NEW.bh WHERE bh = OLD.bh;
  RETURN NULL;
END $$;
CREATE TRIGGER tr_s_hy_ren_bh AFTER UPDATE OF bh ON s_hy_ren
  FOR EACH ROW WHEN (NEW.bh <> OLD.bh) EXECUTE FUNCTION tr_s_hy_ren_bh();
