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
-- The lookup's documents, a page at a time, newest day first and then by number.
CREATE INDEX ix_t_sale_hz_rq_dh ON t_sale_hz (rq, dh);
DROP INDEX ix_t_sale_hz_cardbh;
CREATE INDEX ix_t_sale_hz_cardbh ON t_sale_hz (cardbh, xxrq);
CREATE INDEX ix_t_sale_mx_rq ON t_sale_mx (rq);

-- Recharges by card over a period.
DROP INDEX ix_t_chzh_bh;
CREATE INDEX ix_t_chzh_bh ON t_chzh (bh, rq);

-- Birthdays and anniversaries: the solar ones by the "-MM-dd" tail of the date for the day and by
-- its "-MM" for the month, the lunar ones by the stored lunar month and day names. Each ends with
-- the flag and the member number, so the reminders read each date's members in number order and
-- stop after a page.
CREATE INDEX ix_s_hy_ren_birth_md ON s_hy_ren (substr(birth, -6), birthflag, bh);
CREATE INDEX ix_s_hy_ren_jnrq_md ON s_hy_ren (substr(jnrq, -6), jnrqflag, bh);
CREATE INDEX ix_s_hy_ren_birth_m ON s_hy_ren (substr(birth, -6, 3), birthflag, bh);
CREATE INDEX ix_s_hy_ren_jnrq_m ON s_hy_ren (substr(jnrq, -6, 3), jnrqflag, bh);
CREATE INDEX ix_s_hy_ren_birthm ON s_hy_ren (birthflag, birthm, bh);
CREATE INDEX ix_s_hy_ren_birthd ON s_hy_ren (birthflag, birthm, birthd, bh);
CREATE INDEX ix_s_hy_ren_jnrqm ON s_hy_ren (jnrqflag, jnrqm, bh);
CREATE INDEX ix_s_hy_ren_jnrqd ON s_hy_ren (jnrqflag, jnrqm, jnrqd, bh);
