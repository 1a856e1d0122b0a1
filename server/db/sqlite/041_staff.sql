-- Staff: an operator's permission rows follow the operator.
-- SQLite's form of the triggers; postgresql/041_staff.sql holds their twins, one for one.

-- An operator's permission rows follow the operator: a new code takes them along, deleting
-- the operator deletes them, in the same statement's transaction.
CREATE TRIGGER tr_s_czy_qx_code AFTER UPDATE OF bh ON s_czy WHEN new.bh <> old.bh
BEGIN
  UPDATE s_czy_qx SET bh = new.bh WHERE bh = old.bh;
END;

CREATE TRIGGER tr_s_czy_qx_delete AFTER DELETE ON s_czy
BEGIN
  DELETE FROM s_czy_qx WHERE bh = old.bh;
END;
