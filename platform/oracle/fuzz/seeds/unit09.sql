CREATE OR REPLACE PACKAGE zepra_pcp.pkg_lote_entrada IS
  v_cancelando_impressao NUMBER := 0;
  v_motivo_nao_impressao VARCHAR2(400);
END;
