-- What keeps daily work fast on a chain's whole history: the document counter, and the indexes
-- the windows' everyday statements use. docs/scale.md lists each statement with its index.

-- The last document number given per prefix (branch code and day): the next sale's number is one
-- more, found without reading the day's documents. The sales numbering keeps it in step.
CREATE TABLE t_dh_xh (
  qz varchar(40) NOT NULL PRIMARY KEY,
  xh int         NOT NULL
);

-- Cards and members found by their mnemonics, certificate number and member.
CREATE INDEX ix_s_card_hyzjm ON s_card (hyzjm);
CREATE INDEX ix_s_hy_ren_zhjvalue ON s_hy_ren (zhjvalue);

-- Sales documents by day and branch, by card over a period (the daily limit, the card's
-- history), and lines by day for the reports.
CREATE INDEX ix_t_sale_hz_rq ON t_sale_hz (rq, gsbh);
CREATE INDEX ix_t_sale_hz_gsbh_rq ON t_sale_hz (gsbh, rq);
DROP INDEX ix_t_sale_hz_cardbh;
CREATE INDEX ix_t_sale_hz_cardbh ON t_sale_hz (cardbh, xxrq);
CREATE INDEX ix_t_sale_mx_rq ON t_sale_mx (rq);

-- Recharges by card over a period.
DROP INDEX ix_t_chzh_bh;
CREATE INDEX ix_t_chzh_bh ON t_chzh (bh, rq);

-- Birthdays and anniversaries: the solar ones by the "-MM-dd" tail of the date (the reminders
-- compare that tail), the lunar ones by the stored lunar month and day names.
CREATE INDEX ix_s_hy_ren_birth_md ON s_hy_ren (substr(birth, -6));
CREATE INDEX ix_s_hy_ren_jnrq_md ON s_hy_ren (substr(jnrq, -6));
CREATE INDEX ix_s_hy_ren_birthm ON s_hy_ren (birthflag, birthm);
CREATE INDEX ix_s_hy_ren_birthd ON s_hy_ren (birthflag, birthd);
CREATE INDEX ix_s_hy_ren_jnrqm ON s_hy_ren (jnrqflag, jnrqm);
CREATE INDEX ix_s_hy_ren_jnrqd ON s_hy_ren (jnrqflag, jnrqd);

-- Substring search of cards by card mnemonic, name and member mnemonic: a trigram index over
-- the card rows (kept by the triggers below; it holds no copy of the text). A search with
-- `like '%x%'` on it finds the same rows as on the card table, through the index when x has
-- three characters or more (the windows search shorter texts on the card table itself). After a VACUUM, which may renumber rows, it is rebuilt with
-- INSERT INTO s_card_ss (s_card_ss) VALUES ('rebuild').
CREATE VIRTUAL TABLE s_card_ss USING fts5 (cardzjm, mch, hyzjm, content = 's_card', content_rowid = 'rowid',
                                           tokenize = 'trigram');
CREATE TRIGGER tr_s_card_ss_ins AFTER INSERT ON s_card
BEGIN
  INSERT INTO s_card_ss (rowid, cardzjm, mch, hyzjm) VALUES (new.rowid, new.cardzjm, new.mch, new.hyzjm);
END;
CREATE TRIGGER tr_s_card_ss_del AFTER DELETE ON s_card
BEGIN
  INSERT INTO s_card_ss (s_card_ss, rowid, cardzjm, mch, hyzjm) VALUES ('delete', old.rowid, old.cardzjm, old.mch, old.hyzjm);
END;
CREATE TRIGGER tr_s_card_ss_upd AFTER UPDATE OF cardzjm, mch, hyzjm ON s_card
BEGIN
  INSERT INTO s_card_ss (s_card_ss, rowid, cardzjm, mch, hyzjm) VALUES ('delete', old.rowid, old.cardzjm, old.mch, old.hyzjm);
  INSERT INTO s_card_ss (rowid, cardzjm, mch, hyzjm) VALUES (new.rowid, new.cardzjm, new.mch, new.hyzjm);
END;

-- The same for members by mnemonic and name.
CREATE VIRTUAL TABLE s_hy_ren_ss USING fts5 (zjm, mch, content = 's_hy_ren', content_rowid = 'rowid',
                                             tokenize = 'trigram');
CREATE TRIGGER tr_s_hy_ren_ss_ins AFTER INSERT ON s_hy_ren
BEGIN
  INSERT INTO s_hy_ren_ss (rowid, zjm, mch) VALUES (new.rowid, new.zjm, new.mch);
END;
CREATE TRIGGER tr_s_hy_ren_ss_del AFTER DELETE ON s_hy_ren
BEGIN
  INSERT INTO s_hy_ren_ss (s_hy_ren_ss, rowid, zjm, mch) VALUES ('delete', old.rowid, old.zjm, old.mch);
END;
CREATE TRIGGER tr_s_hy_ren_ss_upd AFTER UPDATE OF zjm, mch ON s_hy_ren
BEGIN
  INSERT INTO s_hy_ren_ss (s_hy_ren_ss, rowid, zjm, mch) VALUES ('delete', old.rowid, old.zjm, old.mch);
  INSERT INTO s_hy_ren_ss (rowid, zjm, mch) VALUES (new.rowid, new.zjm, new.mch);
END;
