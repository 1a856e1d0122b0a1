-- The lookup's documents in the paged lists' order, which puts NULL where SQLite does: first going
-- up, last going down ("rq desc nulls last"). An index whose NULLs come first serves that order in
-- both directions; PostgreSQL's default (NULLs last) would leave each page to a sort of the day.
DROP INDEX ix_t_sale_hz_rq_dh;
CREATE INDEX ix_t_sale_hz_rq_dh ON t_sale_hz (rq NULLS FIRST, dh);
