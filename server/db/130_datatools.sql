-- The file shared with every client (the file-transfer window): at most one row, the file's
-- name without folder and its bytes. An upload replaces the row in one transaction.
CREATE TABLE s_newrj (
  mch  varchar(100) NOT NULL PRIMARY KEY,
  bh   image        NULL
);

-- Opening stock of a goods at a branch: what clearing old documents carried forward (the data
-- management window), so the stock on hand stays justified by the movements left.
ALTER TABLE t_jxc_spye ADD COLUMN qcsl decimal(18,2) NOT NULL DEFAULT 0;
