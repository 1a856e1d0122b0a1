-- The solar birthday and anniversary indexes in PostgreSQL's form.
--
-- The reminders gather today's member numbers from these indexes alone. PostgreSQL reads an
-- index alone (an index-only scan) only when it holds every column the statement names, the
-- column inside an indexed expression too: so the date rides along as an included column.
-- Without it every matching row is fetched from the table (a bitmap heap scan) just to hand on
-- its number.
DROP INDEX ix_s_hy_ren_birth_md;
DROP INDEX ix_s_hy_ren_jnrq_md;
CREATE INDEX ix_s_hy_ren_birth_md ON s_hy_ren (substr(birth, -6), birthflag, bh) INCLUDE (birth);
CREATE INDEX ix_s_hy_ren_jnrq_md ON s_hy_ren (substr(jnrq, -6), jnrqflag, bh) INCLUDE (jnrq);

-- The lookup's documents in the paged lists' order, which puts NULL where SQLite does: first going
-- up, last going down ("rq desc nulls last"). An index whose NULLs come first serves that order in
-- both directions; PostgreSQL's default (NULLs last) would leave each page to a sort of the day.
DROP INDEX ix_t_sale_hz_rq_dh;
CREATE INDEX ix_t_sale_hz_rq_dh ON t_sale_hz (rq NULLS FIRST, dh);
