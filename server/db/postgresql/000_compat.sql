-- The functions and catalogue views that the shared schema files, the triggers and the clients'
-- statement texts call, on PostgreSQL: the same names and meanings as the functions the server
-- registers on every SQLite connection (server/sql/compat.cpp) and SQLite's own built-ins that the
-- texts use. Connections run with search_path "public, pg_catalog", so a function here with the
-- argument types of a built-in shadows it: done only where SQLite's meaning differs (said where).

-- Column types of the shared files (server/sql/pgschema.cpp translates the declared names).
-- Dates and times stay texts "yyyy-MM-dd[ HH:mm:ss]" as on SQLite, so comparing texts compares
-- times and substr/left work on them; the domain's name tells the server the field's type.
CREATE DOMAIN datetime AS varchar;
CREATE DOMAIN vm_date AS varchar;
-- A flag: 0 or 1, written as numbers (used = 1).
CREATE DOMAIN vm_bit AS smallint CHECK (VALUE IN (0, 1));
-- Decimals of a declared precision and scale (decimal(18,2) is vm_dec_18_2): exact numbers without
-- PostgreSQL's rounding to the scale, so the whole-cents checks still see a fraction of a cent and
-- refuse it; the name keeps the scale the server gives the field.
CREATE DOMAIN vm_dec_18_2 AS numeric;
CREATE DOMAIN vm_dec_18_4 AS numeric;
-- A column declared money: an exact number as SQLite keeps it, not PostgreSQL's type of that name
-- (which is text with a currency sign).
CREATE DOMAIN vm_money AS numeric;

-- Catalogue names compare without regard to case, as the clients' texts name tables in their
-- own spelling while PostgreSQL keeps unquoted names in lower case.
CREATE COLLATION vm_nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

-- The server's current local time "yyyy-MM-dd HH:mm:ss".
CREATE FUNCTION getdate() RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')::varchar $$;

CREATE FUNCTION isnull(anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE
  AS $$ SELECT coalesce($1, $2) $$;
CREATE FUNCTION ifnull(anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE
  AS $$ SELECT coalesce($1, $2) $$;

-- Characters without the trailing blanks.
CREATE FUNCTION len(text) RETURNS bigint LANGUAGE sql IMMUTABLE
  AS $$ SELECT length(rtrim($1, ' '))::bigint $$;
CREATE FUNCTION len(anyelement) RETURNS bigint LANGUAGE sql IMMUTABLE
  AS $$ SELECT length(rtrim($1::text, ' '))::bigint $$;

-- What the server's text rewriting makes of left( and right(: n characters from that side,
-- n clamped to 0 .. length.
CREATE FUNCTION vm_left(text, bigint) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT pg_catalog.left($1, greatest(least($2, length($1)), 0)::int) $$;
CREATE FUNCTION vm_right(text, bigint) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT pg_catalog.right($1, greatest(least($2, length($1)), 0)::int) $$;

-- SQLite's substr: a negative start counts from the end ("substr(birth, -6)" is the "-MM-dd" tail
-- the member indexes hold); PostgreSQL's would read it as a position before the first character.
CREATE FUNCTION substr(text, integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  AS $$ SELECT CASE WHEN $2 < 0 THEN pg_catalog.right($1, -$2) ELSE pg_catalog.substr($1, $2) END $$;
CREATE FUNCTION substr(text, integer, integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  AS $$ SELECT CASE WHEN $2 < 0 THEN pg_catalog.substr($1, length($1) + $2 + 1, $3)
                    ELSE pg_catalog.substr($1, $2, $3) END $$;

-- The day of a text "yyyy-MM-dd" (a time after it ignored, blanks around it too); NULL for a text
-- that is no date (common::ParseDateText).
CREATE FUNCTION vm_parse_date(text) RETURNS date LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
  t text := pg_catalog.left(btrim($1, E' \t\n\r\f\v'), 10);
  y int; m int; d int;
BEGIN
  IF t !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN RETURN NULL; END IF;
  y := pg_catalog.substr(t, 1, 4)::int;
  m := pg_catalog.substr(t, 6, 2)::int;
  d := pg_catalog.substr(t, 9, 2)::int;
  IF y < 1 OR m < 1 OR m > 12 OR d < 1 THEN RETURN NULL; END IF;
  IF d > extract(day FROM make_date(y, m, 1) + interval '1 month - 1 day') THEN RETURN NULL; END IF;
  RETURN make_date(y, m, d);
END $$;

-- A time text as SQLite's date functions read it: "yyyy-MM-dd[ HH:mm[:ss[.fff]]]" (blanks after it
-- allowed, a day up to 31 in any month, counted on into the next) or "now" (in UTC, as SQLite
-- has it); NULL when it is none.
CREATE FUNCTION vm_parse_time(text) RETURNS timestamp LANGUAGE plpgsql STABLE AS $$
DECLARE
  t text := rtrim($1, E' \t\n\r\f\v');
  m int;
  d int;
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  IF lower(t) = 'now' THEN RETURN now() AT TIME ZONE 'UTC'; END IF;
  IF t !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T][0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]+)?)?)?$' THEN RETURN NULL; END IF;
  m := pg_catalog.substr(t, 6, 2)::int;
  d := pg_catalog.substr(t, 9, 2)::int;
  IF m < 1 OR m > 12 OR d < 1 OR d > 31 THEN RETURN NULL; END IF;
  RETURN make_date(pg_catalog.substr(t, 1, 4)::int, m, 1) + (d - 1)
         + CASE WHEN length(t) > 10 THEN pg_catalog.substr(t, 12)::time ELSE time '00:00' END;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

-- SQLite's date() and datetime() with the modifiers the texts use: 'localtime', '+N day(s)' and
-- the like ('±N unit' of days, hours, minutes, seconds, months, years), 'start of day|month|year'.
-- NULL for a text that is no time or a modifier not understood, as on SQLite.
CREATE FUNCTION vm_time_modified(text, text[]) RETURNS timestamp LANGUAGE plpgsql STABLE AS $$
DECLARE
  t timestamp := vm_parse_time($1);
  m text;
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  FOREACH m IN ARRAY coalesce($2, '{}') LOOP
    m := lower(btrim(m));
    IF m = 'localtime' THEN
      t := (t AT TIME ZONE 'UTC') AT TIME ZONE current_setting('TimeZone');
    ELSIF m = 'utc' THEN
      t := (t AT TIME ZONE current_setting('TimeZone')) AT TIME ZONE 'UTC';
    ELSIF m IN ('start of day', 'start of month', 'start of year') THEN
      t := date_trunc(pg_catalog.substr(m, 10), t);
    ELSIF m ~ '^[+-]?[0-9]+(\.[0-9]+)? *(day|hour|minute|second|month|year)s?$' THEN
      t := t + m::interval;
    ELSE
      RETURN NULL;
    END IF;
  END LOOP;
  RETURN t;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;
-- One argument of type varchar or a date domain has an overload of its own: PostgreSQL would
-- otherwise read date(x) as a cast to its own date type. (A bare literal, date('...'), still is
-- such a cast.)
CREATE FUNCTION date(varchar) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD')::varchar $$;
CREATE FUNCTION date(vm_date) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD')::varchar $$;
CREATE FUNCTION date(datetime) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD')::varchar $$;
CREATE FUNCTION datetime(varchar) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD HH24:MI:SS')::varchar $$;
CREATE FUNCTION datetime(vm_date) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD HH24:MI:SS')::varchar $$;
CREATE FUNCTION datetime(datetime) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD HH24:MI:SS')::varchar $$;
CREATE FUNCTION date(text) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD')::varchar $$;
CREATE FUNCTION date(text, VARIADIC text[]) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, $2), 'YYYY-MM-DD')::varchar $$;
CREATE FUNCTION datetime(text) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, '{}'), 'YYYY-MM-DD HH24:MI:SS')::varchar $$;
CREATE FUNCTION datetime(text, VARIADIC text[]) RETURNS varchar LANGUAGE sql STABLE
  AS $$ SELECT to_char(vm_time_modified($1, $2), 'YYYY-MM-DD HH24:MI:SS')::varchar $$;

-- Start of the business day holding a time: its midnight "yyyy-MM-dd 00:00:00"; NULL for no date.
CREATE FUNCTION getgshrq(text) RETURNS varchar LANGUAGE sql IMMUTABLE
  AS $$ SELECT (to_char(vm_parse_date($1), 'YYYY-MM-DD') || ' 00:00:00')::varchar $$;

-- SQLite's type names of a value, for the CHECKs written for SQLite: a number with no fraction
-- counts as 'integer' (SQLite's numeric columns keep such a number as an integer).
CREATE FUNCTION typeof(anyelement) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  t oid := pg_typeof($1);
BEGIN
  IF $1 IS NULL THEN RETURN 'null'; END IF;
  t := coalesce(nullif((SELECT typbasetype FROM pg_type WHERE oid = t), 0), t);
  IF t IN ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype) THEN RETURN 'integer'; END IF;
  IF t = 'numeric'::regtype THEN
    RETURN CASE WHEN $1::text::numeric = trunc($1::text::numeric) THEN 'integer' ELSE 'real' END;
  END IF;
  IF t IN ('real'::regtype, 'double precision'::regtype) THEN RETURN 'real'; END IF;
  IF t = 'bytea'::regtype THEN RETURN 'blob'; END IF;
  RETURN 'text';
END $$;
CREATE FUNCTION typeof(text) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'text' END $$;

-- SQLite's total(): the sum as a floating-point number, 0.0 over no rows.
CREATE AGGREGATE total(double precision) (SFUNC = float8pl, STYPE = double precision, INITCOND = '0');

-- 1 when a value may stand in a money column: NULL, or whole cents (after rounding to six
-- decimals, as common::Money reads a number) within the stored bound; else 0.
CREATE FUNCTION vm_cents(numeric) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $$ SELECT CASE WHEN $1 IS NULL THEN 1
                    WHEN round($1, 6) = round($1, 2) AND abs($1) <= 9999999999.99 THEN 1 ELSE 0 END $$;

-- The package rules (common/packagerules.h): an end date is none when empty or "1900-01-01...";
-- a package may be used through the whole of its end date.
CREATE FUNCTION vm_end_of(text) RETURNS timestamp LANGUAGE sql IMMUTABLE
  AS $$ SELECT (vm_parse_date($1) + 1)::timestamp $$;
CREATE FUNCTION vm_xc_usable(numeric, text) RETURNS integer LANGUAGE sql STABLE
  AS $$ SELECT CASE WHEN coalesce($1, 0) > 0
                     AND (coalesce(btrim($2, E' \t\n\r\f\v'), '') = '' OR btrim($2, E' \t\n\r\f\v') LIKE '1900-01-01%'
                          OR localtimestamp < vm_end_of($2))
                    THEN 1 ELSE 0 END $$;
CREATE FUNCTION vm_xs_usable(text) RETURNS integer LANGUAGE sql STABLE
  AS $$ SELECT CASE WHEN localtimestamp < vm_end_of($1) THEN 1 ELSE 0 END $$;
-- Days left: end date + 1 day - now, in days with two decimals; NULL for no date.
CREATE FUNCTION vm_xs_ysl(text) RETURNS double precision LANGUAGE sql STABLE
  AS $$ SELECT round(round(round(extract(epoch FROM vm_end_of($1) - date_trunc('milliseconds', localtimestamp)) * 1000)
                          / 86400000, 6), 2)::double precision $$;

-- The search grams of the texts (common/searchgrams.h) as a JSON array: every two, three and four
-- consecutive characters of each text, ASCII letters in lower case, without repeats, in order.
CREATE FUNCTION vm_grams(VARIADIC text[]) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  grams text[] := '{}';
  s text;
  n int;
  k int;
  g text;
BEGIN
  FOREACH s IN ARRAY $1 LOOP
    CONTINUE WHEN s IS NULL;
    s := translate(s, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz');
    FOREACH n IN ARRAY ARRAY[2, 3, 4] LOOP
      FOR k IN 1 .. length(s) - n + 1 LOOP
        g := pg_catalog.substr(s, k, n);
        IF NOT g = ANY (grams) THEN grams := grams || g; END IF;
      END LOOP;
    END LOOP;
  END LOOP;
  RETURN array_to_json(grams)::text;
END $$;

-- SQLite's json_each over a JSON text: one row per element of an array (key its index) or
-- member of an object, value the element's text.
CREATE FUNCTION json_each(text) RETURNS TABLE (key text, value text) LANGUAGE sql IMMUTABLE AS $$
  SELECT (e.n - 1)::text, e.v FROM json_array_elements_text(CASE WHEN json_typeof($1::json) = 'array' THEN $1::json ELSE '[]' END)
                                   WITH ORDINALITY AS e(v, n)
  UNION ALL
  SELECT o.key, o.value FROM json_each_text(CASE WHEN json_typeof($1::json) = 'object' THEN $1::json ELSE '{}' END) AS o
$$;

-- The catalogue (server/sql/compat.cpp): the declared type of a column as the shared files wrote
-- it, and its catalogue numbers as sqlcompat::CatalogueXtype / CatalogueLength give them.
CREATE FUNCTION vm_declared_type(text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN $1 = 'numeric' OR $1 LIKE 'numeric(%' THEN 'decimal' || pg_catalog.substr($1, 8)
    WHEN $1 LIKE 'vm\_dec\_%' THEN 'decimal(' || replace(pg_catalog.substr($1, 8), '_', ',') || ')'
    WHEN $1 = 'vm_date' THEN 'date'
    WHEN $1 = 'vm_bit' THEN 'bit'
    WHEN $1 = 'vm_money' THEN 'money'
    WHEN $1 = 'bytea' THEN 'image'
    WHEN $1 = 'double precision' THEN 'float'
    WHEN $1 = 'real' THEN 'real'
    WHEN $1 LIKE 'character varying%' THEN 'varchar' || pg_catalog.substr($1, 18)
    WHEN $1 LIKE 'character%' THEN 'char' || pg_catalog.substr($1, 10)
    WHEN $1 LIKE 'timestamp%' THEN 'datetime'
    ELSE $1 END
$$;
CREATE FUNCTION vm_xtype(text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN b IN ('int', 'integer', 'smallint', 'tinyint', 'bigint') THEN 56
    WHEN b IN ('datetime', 'date', 'smalldatetime', 'datetime2', 'time') THEN 61
    WHEN b IN ('decimal', 'numeric') THEN 106
    WHEN b = 'money' THEN 60
    WHEN b = 'smallmoney' THEN 122
    WHEN b IN ('bit', 'boolean') THEN 104
    WHEN b IN ('float', 'real', 'double') THEN 62
    WHEN b IN ('char', 'nchar') THEN 175
    WHEN b IN ('text', 'ntext') THEN 35
    WHEN b IN ('image', 'blob', 'varbinary', 'binary') THEN 34
    ELSE 167 END
  FROM (SELECT lower(btrim(regexp_replace($1, '\(.*$', ''))) AS b) AS t
$$;
CREATE FUNCTION vm_length(text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE vm_xtype($1)
    WHEN 56 THEN CASE b WHEN 'bigint' THEN 8 WHEN 'smallint' THEN 2 WHEN 'tinyint' THEN 1 ELSE 4 END
    WHEN 61 THEN 8
    WHEN 106 THEN CASE WHEN p <= 9 THEN 5 WHEN p <= 19 THEN 9 WHEN p <= 28 THEN 13 ELSE 17 END
    WHEN 104 THEN 1
    WHEN 62 THEN 8
    WHEN 60 THEN 8
    WHEN 122 THEN 4
    WHEN 35 THEN 16
    WHEN 34 THEN 16
    ELSE CASE WHEN n IS NULL THEN 8000 WHEN b LIKE 'n%' THEN 2 * n ELSE n END END
  FROM (SELECT lower(btrim(regexp_replace($1, '\(.*$', ''))) AS b,
               (regexp_match($1, '\(\s*([0-9]+)'))[1]::int AS n,
               coalesce((regexp_match($1, '\(\s*([0-9]+)'))[1]::int, 18) AS p) AS t
$$;

-- Tables 'U', views 'V', triggers 'TR' and indexes 'IX' of the schema; an index that only backs a
-- key is the engine's own, as SQLite's automatic indexes are, and so are the triggers vm_*
-- (postgresql/990_rowid.sql). The two views are left out, as on
-- SQLite, where they live in the connection's temporary schema.
CREATE VIEW sysobjects AS
  SELECT c.oid::bigint AS id, c.relname::text COLLATE vm_nocase AS name,
         CASE c.relkind WHEN 'v' THEN 'V' WHEN 'i' THEN 'IX' ELSE 'U' END::varchar(2) AS xtype
  FROM pg_class c
  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'i')
    AND c.relname NOT IN ('sysobjects', 'syscolumns')
    AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = c.oid AND k.contype IN ('p', 'u'))
  UNION ALL
  SELECT t.oid::bigint, t.tgname::text COLLATE vm_nocase, 'TR'::varchar(2)
  FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid
  WHERE c.relnamespace = 'public'::regnamespace AND NOT t.tgisinternal AND t.tgname NOT LIKE 'vm\_%';

-- The columns of tables and views; a table's "rowid" (the row number PostgreSQL's tables carry for
-- texts written against SQLite's rowid) is no column there, so none here either.
CREATE VIEW syscolumns AS
  SELECT c.oid::bigint AS id, a.attname::text COLLATE vm_nocase AS name,
         vm_xtype(vm_declared_type(format_type(a.atttypid, a.atttypmod))) AS xtype,
         vm_length(vm_declared_type(format_type(a.atttypid, a.atttypmod))) AS length,
         CASE WHEN a.attnotnull THEN 0 ELSE 1 END AS isnullable,
         row_number() OVER (PARTITION BY c.oid ORDER BY a.attnum)::integer AS colid
  FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v')
    AND c.relname NOT IN ('sysobjects', 'syscolumns')
    AND a.attnum > 0 AND NOT a.attisdropped
    AND NOT (a.attname = 'rowid' AND a.attidentity <> '');

-- group_concat(x[, separator]): the values that are not NULL joined in the order met, "," by
-- default; NULL when there is none.
CREATE FUNCTION vm_group_concat_step(acc text, value text, sep text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN value IS NULL THEN acc WHEN acc IS NULL THEN value ELSE acc || sep || value END
$$;
CREATE FUNCTION vm_group_concat_step(acc text, value text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN value IS NULL THEN acc WHEN acc IS NULL THEN value ELSE acc || ',' || value END
$$;
CREATE AGGREGATE group_concat(text, text) (SFUNC = vm_group_concat_step, STYPE = text);
CREATE AGGREGATE group_concat(text) (SFUNC = vm_group_concat_step, STYPE = text);

-- SQLite's printf() over numbers: %d and %f with zero padding, a width and a precision ("%.2f",
-- "%05d"), %s and %%.
CREATE FUNCTION printf(fmt text, VARIADIC args numeric[]) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  out text := '';
  i int := 1;
  n int := 0;
  m text[];
  v text;
  x numeric;
BEGIN
  WHILE i <= length(fmt) LOOP
    m := regexp_match(pg_catalog.substr(fmt, i), '^(%(0?)([0-9]*)(?:\.([0-9]+))?([dfs%]))');
    IF m IS NULL THEN
      out := out || pg_catalog.substr(fmt, i, 1);
      i := i + 1;
      CONTINUE;
    END IF;
    i := i + length(m[1]);
    IF m[5] = '%' THEN
      out := out || '%';
      CONTINUE;
    END IF;
    n := n + 1;
    x := args[n];
    v := CASE m[5] WHEN 'd' THEN coalesce(trunc(x), 0)::text
                   WHEN 'f' THEN round(coalesce(x, 0), coalesce(m[4]::int, 6))::text
                   ELSE coalesce(x::text, '') END;
    IF m[3] <> '' AND length(v) < m[3]::int THEN
      v := CASE WHEN m[2] = '0' AND m[5] <> 's' AND v LIKE '-%'
                THEN '-' || lpad(pg_catalog.substr(v, 2), m[3]::int - 1, '0')
                ELSE lpad(v, m[3]::int, CASE WHEN m[2] = '0' AND m[5] <> 's' THEN '0' ELSE ' ' END) END;
    END IF;
    out := out || v;
  END LOOP;
  RETURN out;
END $$;
