-- Stock documents: whole cents in every amount, printed stays printed.
-- PostgreSQL's form of the triggers of sqlite/120_stock.sql, one for one.

CREATE FUNCTION tr_t_jxc_cgd_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 OR vm_cents(NEW.cbj) = 0 OR vm_cents(NEW.sl) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jxc_cgd_cents BEFORE INSERT ON t_jxc_cgd FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_cgd_cents();

CREATE FUNCTION tr_t_jxc_thd_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 OR vm_cents(NEW.cbj) = 0 OR vm_cents(NEW.sl) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jxc_thd_cents BEFORE INSERT ON t_jxc_thd FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_thd_cents();

CREATE FUNCTION tr_t_jxc_xsthd_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 OR vm_cents(NEW.cbj) = 0 OR vm_cents(NEW.sl) = 0 OR
     vm_cents(NEW.jf) = 0 OR vm_cents(NEW.xsje) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jxc_xsthd_cents BEFORE INSERT ON t_jxc_xsthd FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_xsthd_cents();

CREATE FUNCTION tr_t_jxc_dbd_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 OR vm_cents(NEW.cbj) = 0 OR vm_cents(NEW.sl) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jxc_dbd_cents BEFORE INSERT ON t_jxc_dbd FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_dbd_cents();

CREATE FUNCTION tr_t_jxc_pdd_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.dj) = 0 OR vm_cents(NEW.je) = 0 OR vm_cents(NEW.cbj) = 0 OR vm_cents(NEW.sl) = 0 OR
     vm_cents(NEW.pdsl) = 0 OR vm_cents(NEW.kcsl) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jxc_pdd_cents BEFORE INSERT ON t_jxc_pdd FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_pdd_cents();

CREATE FUNCTION tr_t_jxc_spye_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.sl) = 0 OR vm_cents(NEW.dj) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_jxc_spye_cents_ins BEFORE INSERT ON t_jxc_spye FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_spye_cents();
CREATE TRIGGER tr_t_jxc_spye_cents_upd BEFORE UPDATE OF sl, dj ON t_jxc_spye FOR EACH ROW EXECUTE FUNCTION tr_t_jxc_spye_cents();

CREATE FUNCTION tr_t_sale_mx_cbj_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.cbj) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_sale_mx_cbj_cents BEFORE UPDATE OF cbj ON t_sale_mx FOR EACH ROW EXECUTE FUNCTION tr_t_sale_mx_cbj_cents();

CREATE FUNCTION tr_t_th_lp_cbj_cents() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF vm_cents(NEW.cbj) = 0 THEN
    RAISE EXCEPTION '%', '金额必须精确到分';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tr_t_th_lp_cbj_cents BEFORE INSERT ON t_th_lp FOR EACH ROW EXECUTE FUNCTION tr_t_th_lp_cbj_cents();

CREATE FUNCTION tr_t_jxc_flag() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION '%', '单据打印标记只能设为已打印';
END $$;
CREATE TRIGGER tr_t_jxc_cgd_flag BEFORE UPDATE OF flag ON t_jxc_cgd
  FOR EACH ROW WHEN (NEW.flag <> 1) EXECUTE FUNCTION tr_t_jxc_flag();
CREATE TRIGGER tr_t_jxc_thd_flag BEFORE UPDATE OF flag ON t_jxc_thd
  FOR EACH ROW WHEN (NEW.flag <> 1) EXECUTE FUNCTION tr_t_jxc_flag();
CREATE TRIGGER tr_t_jxc_xsthd_flag BEFORE UPDATE OF flag ON t_jxc_xsthd
  FOR EACH ROW WHEN (NEW.flag <> 1) EXECUTE FUNCTION tr_t_jxc_flag();
CREATE TRIGGER tr_t_jxc_dbd_flag BEFORE UPDATE OF flag ON t_jxc_dbd
  FOR EACH ROW WHEN (NEW.flag <> 1) EXECUTE FUNCTION tr_t_jxc_flag();
CREATE TRIGGER tr_t_jxc_pdd_flag BEFORE UPDATE OF flag ON t_jxc_pdd
  FOR EACH ROW WHEN (NEW.flag <> 1) EXECUTE FUNCTION tr_t_jxc_flag();
