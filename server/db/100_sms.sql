-- SMS greetings. One row per member, kind and day a greeting went out (or is going out): the
-- key makes a second client, or the same client started again, skip members already greeted
-- that day. A client claims its members by inserting rows under its own claim text, sends to
-- the numbers it claimed, and deletes the rows of numbers the gateway refused so that they can
-- be tried again on the next start.
CREATE TABLE t_dxfs (
  rq     varchar(10)  NOT NULL,
  lx     varchar(10)  NOT NULL,
  hybh   varchar(20)  NOT NULL,
  sjtel  varchar(20)  NULL,
  pc     varchar(40)  NOT NULL,
  fssj   datetime     NULL,
  PRIMARY KEY (rq, lx, hybh)
);
CREATE INDEX ix_t_dxfs_pc ON t_dxfs (pc);

-- The day's greetings find their members through the month-day indexes of the member table.
