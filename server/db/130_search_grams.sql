-- Substring searches by grams (common/searchgrams.h): the distinct two- to four-character pieces of the
-- searched texts of every card (number mnemonic, name, member mnemonic) and every member
-- (mnemonic, name), kept by the triggers tr_*_search_* in the statement that changes the row. A search
-- takes the keys holding its text's grams through the table's key, then applies its "like".
CREATE TABLE t_search_card (
  gram text NOT NULL,
  bh   text NOT NULL,
  PRIMARY KEY (gram, bh)
) WITHOUT ROWID;
CREATE TABLE t_search_member (
  gram text NOT NULL,
  bh   text NOT NULL,
  PRIMARY KEY (gram, bh)
) WITHOUT ROWID;

-- How many keys hold each gram, so a search narrows by the two rarest pieces of its text: among
-- digits the first and last piece may be held by tens of thousands of cards.
CREATE TABLE t_search_card_n (
  gram text NOT NULL PRIMARY KEY,
  n    int  NOT NULL
) WITHOUT ROWID;
CREATE TABLE t_search_member_n (
  gram text NOT NULL PRIMARY KEY,
  n    int  NOT NULL
) WITHOUT ROWID;

-- Sales documents by their card mnemonic (the lookup's document search): the distinct mnemonics
-- the documents hold, each noted once when a document first brings it, and their grams, whose
-- `bh` is the mnemonic. A mnemonic whose documents went away stays: the search's own "like" and
-- the documents' index find nothing for it.
CREATE TABLE t_sale_zjm (
  zjm text NOT NULL PRIMARY KEY
) WITHOUT ROWID;
CREATE TABLE t_search_sale (
  gram text NOT NULL,
  bh   text NOT NULL,
  PRIMARY KEY (gram, bh)
) WITHOUT ROWID;
CREATE TABLE t_search_sale_n (
  gram text NOT NULL PRIMARY KEY,
  n    int  NOT NULL
) WITHOUT ROWID;
CREATE INDEX ix_t_sale_hz_cardzjm ON t_sale_hz (cardzjm);
