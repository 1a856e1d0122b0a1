-- Members: a member's photo, follow-up records and fingerprints belong to the member row.
-- SQLite's form of the triggers; postgresql/050_members.sql holds their twins, one for one.

-- A member's photo, follow-up records and fingerprint templates belong to the member row:
-- they go with it when it is deleted and follow it when its code changes. Rows left under a
-- code from before (an import, an older database) are dropped when a member takes that code,
-- so a new member never inherits another person's photo or fingerprints.
CREATE TRIGGER tr_s_hy_ren_del AFTER DELETE ON s_hy_ren
BEGIN
  DELETE FROM S_ren_photo WHERE bh = old.bh;
  DELETE FROM s_hy_gzk WHERE bh = old.bh;
  DELETE FROM s_hy_gzk_image WHERE bh = old.bh;
  DELETE FROM t_hand WHERE bh = old.bh;
END;

CREATE TRIGGER tr_s_hy_ren_ins AFTER INSERT ON s_hy_ren
BEGIN
  DELETE FROM S_ren_photo WHERE bh = new.bh;
  DELETE FROM s_hy_gzk WHERE bh = new.bh;
  DELETE FROM s_hy_gzk_image WHERE bh = new.bh;
  DELETE FROM t_hand WHERE bh = new.bh;
END;

CREATE TRIGGER tr_s_hy_ren_bh AFTER UPDATE OF bh ON s_hy_ren WHEN new.bh <> old.bh
BEGIN
  DELETE FROM S_ren_photo WHERE bh = new.bh;
  DELETE FROM s_hy_gzk WHERE bh = new.bh;
  DELETE FROM s_hy_gzk_image WHERE bh = new.bh;
  DELETE FROM t_hand WHERE bh = new.bh;
  UPDATE S_ren_photo SET bh = new.bh WHERE bh = old.bh;
  UPDATE s_hy_gzk SET bh = new.bh WHERE bh = old.bh;
  UPDATE s_hy_gzk_image SET bh = new.bh WHERE bh = old.bh;
  UPDATE t_hand SET bh = new.bh WHERE bh = old.bh;
END;
