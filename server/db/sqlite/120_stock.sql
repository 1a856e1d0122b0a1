-- Stock documents: whole cents in every amount, printed stays printed.
-- SQLite's form of the triggers; postgresql/120_stock.sql holds their twins, one for one.

-- Whole cents in every amount of the documents, the work lines and the balance's cost.
CREATE TRIGGER tr_t_jxc_cgd_cents BEFORE INSERT ON t_jxc_cgd
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je) OR NOT vm_cents(new.cbj) OR NOT vm_cents(new.sl);
END;

CREATE TRIGGER tr_t_jxc_thd_cents BEFORE INSERT ON t_jxc_thd
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je) OR NOT vm_cents(new.cbj) OR NOT vm_cents(new.sl);
END;

CREATE TRIGGER tr_t_jxc_xsthd_cents BEFORE INSERT ON t_jxc_xsthd
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je) OR NOT vm_cents(new.cbj) OR NOT vm_cents(new.sl) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.xsje);
END;

CREATE TRIGGER tr_t_jxc_dbd_cents BEFORE INSERT ON t_jxc_dbd
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je) OR NOT vm_cents(new.cbj) OR NOT vm_cents(new.sl);
END;

CREATE TRIGGER tr_t_jxc_pdd_cents BEFORE INSERT ON t_jxc_pdd
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.dj) OR NOT vm_cents(new.je) OR NOT vm_cents(new.cbj) OR NOT vm_cents(new.sl) OR NOT vm_cents(new.pdsl) OR NOT vm_cents(new.kcsl);
END;

CREATE TRIGGER tr_t_jxc_spye_cents_ins BEFORE INSERT ON t_jxc_spye
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.sl) OR NOT vm_cents(new.dj);
END;

CREATE TRIGGER tr_t_jxc_spye_cents_upd BEFORE UPDATE OF sl, dj ON t_jxc_spye
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.sl) OR NOT vm_cents(new.dj);
END;

CREATE TRIGGER tr_t_sale_mx_cbj_cents BEFORE UPDATE OF cbj ON t_sale_mx
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.cbj);
END;

CREATE TRIGGER tr_t_th_lp_cbj_cents BEFORE INSERT ON t_th_lp
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.cbj);
END;

-- Printed stays printed: the mark a client may set only ever goes from 0 to 1.
CREATE TRIGGER tr_t_jxc_cgd_flag BEFORE UPDATE OF flag ON t_jxc_cgd WHEN new.flag <> 1
BEGIN
  SELECT RAISE(ABORT, '单据打印标记只能设为已打印');
END;

CREATE TRIGGER tr_t_jxc_thd_flag BEFORE UPDATE OF flag ON t_jxc_thd WHEN new.flag <> 1
BEGIN
  SELECT RAISE(ABORT, '单据打印标记只能设为已打印');
END;

CREATE TRIGGER tr_t_jxc_xsthd_flag BEFORE UPDATE OF flag ON t_jxc_xsthd WHEN new.flag <> 1
BEGIN
  SELECT RAISE(ABORT, '单据打印标记只能设为已打印');
END;

CREATE TRIGGER tr_t_jxc_dbd_flag BEFORE UPDATE OF flag ON t_jxc_dbd WHEN new.flag <> 1
BEGIN
  SELECT RAISE(ABORT, '单据打印标记只能设为已打印');
END;

CREATE TRIGGER tr_t_jxc_pdd_flag BEFORE UPDATE OF flag ON t_jxc_pdd WHEN new.flag <> 1
BEGIN
  SELECT RAISE(ABORT, '单据打印标记只能设为已打印');
END;
