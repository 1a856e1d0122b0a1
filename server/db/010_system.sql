-- System parameters, the session registry, operators and their permissions, branches.

-- Numbered business parameters; row -1 holds the database version.
CREATE TABLE s_system_param (
  sn         int          NOT NULL PRIMARY KEY,
  paramvalue varchar(200) NOT NULL DEFAULT '',
  remark     varchar(100) NOT NULL DEFAULT ''
);

-- One row per logged-in operator; emptied at every server start.
CREATE TABLE FuWQDLMX (
  DengLSJ varchar(20)  NULL,
  IPDiZ   varchar(50)  NULL,
  YongHBM varchar(20)  NULL,
  YongHM  varchar(50)  NULL,
  bzh     varchar(100) NULL
);
CREATE INDEX ix_FuWQDLMX_YongHBM ON FuWQDLMX (YongHBM);

-- Branches; "001" is the head office.
CREATE TABLE s_gs (
  bh   varchar(10) NOT NULL PRIMARY KEY,
  mch  varchar(50) NOT NULL DEFAULT '',
  used bit         NOT NULL DEFAULT 0
);

-- Staff and operators; `mm` is the MD5 digest of the trimmed password, empty for none.
CREATE TABLE s_czy (
  bh        varchar(20)   NOT NULL PRIMARY KEY,
  mch       varchar(20)   NOT NULL DEFAULT '',
  zjm       varchar(40)   NULL,
  gsbh      varchar(10)   NULL,
  depbh     varchar(10)   NULL,
  sex       varchar(2)    NULL,
  tel       varchar(50)   NULL,
  flag      int           NOT NULL DEFAULT 0,
  mm        varchar(32)   NULL DEFAULT '',
  qdje      decimal(18,2) NOT NULL DEFAULT 0,
  birth     datetime      NULL,
  birthflag int           NOT NULL DEFAULT 0,
  birthm    varchar(10)   NULL,
  birthd    varchar(10)   NULL,
  birthyl   varchar(20)   NULL,
  jnrq      datetime      NULL,
  jnrqflag  int           NOT NULL DEFAULT 0,
  jnrqm     varchar(10)   NULL,
  jnrqd     varchar(10)   NULL,
  jnrqyl    varchar(20)   NULL,
  used      bit           NOT NULL DEFAULT 0
);
CREATE INDEX ix_s_czy_gsbh ON s_czy (gsbh);

-- Granted permissions: one row per operator and permission name.
CREATE TABLE s_czy_qx (
  bh  varchar(20) NOT NULL,
  mch varchar(50) NOT NULL,
  PRIMARY KEY (bh, mch)
);
