CREATE OR REPLACE PACKAGE BODY zepra_fis.pkg_inconsistencia_contabil IS
  v_gravadas NUMBER := 0;
  PROCEDURE grava_inconsistencia IS
  BEGIN
    v_gravadas := v_gravadas + 1;
    INSERT INTO zepra_fis.inconsistencia_contabilizacao VALUES (v_gravadas, 'conta sem centro de custo');
  END;
  PROCEDURE zera_inconsistencia IS BEGIN v_gravadas := 0; END;
END;
