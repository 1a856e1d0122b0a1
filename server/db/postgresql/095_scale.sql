-- The solar birthday and anniversary indexes in PostgreSQL's form.
--
-- The reminders gather today's member numbers from these indexes alone. PostgreSQL reads an
-- index alone (an index-only scan) only when it holds every column the statement names, the
-- column inside an indexed expression too, so the dates and flags ride along as included
-- columns; without them every matching row is fetched from the table (a bitmap heap scan).
-- The flag is indexed as the statements write it, "+birthflag" (which keeps SQLite off the lunar
-- indexes): so it is a condition of the index, and ANALYZE keeps statistics of it, instead of
-- a filter estimated at a guess.
DROP INDEX ix_s_hy_ren_birth_md;
DROP INDEX ix_s_hy_ren_jnrq_md;
CREATE INDEX ix_s_hy_ren_birth_md ON s_hy_ren (substr(birth, -6), (+birthflag), bh) INCLUDE (birth, birthflag);
CREATE INDEX ix_s_hy_ren_jnrq_md ON s_hy_ren (substr(jnrq, -6), (+jnrqflag), bh) INCLUDE (jnrq, jnrqflag);
