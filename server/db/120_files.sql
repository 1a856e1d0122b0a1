-- The file shared with every client (the file-transfer window): at most one row, the file's
-- name without folder and its bytes. An upload replaces the row in one transaction.
CREATE TABLE s_newrj (
  mch  varchar(100) NOT NULL PRIMARY KEY,
  bh   image        NULL
);
