CREATE OR REPLACE TRIGGER zepra_pcp.trg_lote_entrada_bd BEFORE DELETE ON zepra_pcp.lote_entrada FOR EACH ROW
BEGIN
  IF NVL(zepra_pcp.pkg_lote_entrada.v_cancelando_impressao, 0) = 1 THEN
    INSERT INTO zepra_pcp.lote_entrada_cancelado VALUES (:OLD.id_lote_entrada, zepra_pcp.pkg_lote_entrada.v_motivo_nao_impressao);
  END IF;
END;
