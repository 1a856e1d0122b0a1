-- Card services: whole cents of batch issues and reissues, cash withdrawals.
-- SQLite's form of the triggers; postgresql/110_card_services.sql holds their twins, one for one.

CREATE TRIGGER tr_s_card_sjje_ins BEFORE INSERT ON s_card
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.sjje) OR new.sjje < 0;
END;

CREATE TRIGGER tr_s_card_sjje_upd BEFORE UPDATE OF sjje ON s_card
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.sjje) OR new.sjje < 0;
END;

CREATE TRIGGER tr_t_card_bf_cents_ins BEFORE INSERT ON t_card_bf
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.ye) OR NOT vm_cents(new.dzye) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.ljjf);
END;

CREATE TRIGGER tr_t_card_bf_cents_upd BEFORE UPDATE OF ye, dzye, jf, ljjf ON t_card_bf
BEGIN
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.ye) OR NOT vm_cents(new.dzye) OR NOT vm_cents(new.jf) OR NOT vm_cents(new.ljjf);
END;

CREATE TRIGGER tr_t_card_qxj_check BEFORE INSERT ON T_Card_qxj
BEGIN
  SELECT RAISE(ABORT, '取款金额不能为空') WHERE new.je IS NULL OR typeof(new.je) NOT IN ('integer', 'real');
  SELECT RAISE(ABORT, '金额必须精确到分') WHERE NOT vm_cents(new.je);
  SELECT RAISE(ABORT, '取款金额必须大于0') WHERE new.je <= 0;
  SELECT RAISE(ABORT, '输入卡号不存在！') WHERE NOT EXISTS (SELECT 1 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '该卡没有启用') WHERE (SELECT state <> '启用' OR qjflag <> 0 FROM s_card WHERE bh = new.bh);
  SELECT RAISE(ABORT, '取款金额不能大于卡余额！')
   WHERE round((SELECT ye FROM s_card WHERE bh = new.bh) * 100) < round(new.je * 100);
END;

CREATE TRIGGER tr_t_card_qxj_post AFTER INSERT ON T_Card_qxj
BEGIN
  UPDATE s_card SET ye = round(ye - new.je, 2), used = 1 WHERE bh = new.bh;
END;

-- A withdrawal stays as written: its amount justifies the balance.
CREATE TRIGGER tr_t_card_qxj_fixed BEFORE UPDATE OF bh, je ON T_Card_qxj
BEGIN
  SELECT RAISE(ABORT, '取款记录不能修改');
END;
