CREATE OR REPLACE PACKAGE zepra_fis.pkg_inconsistencia_contabil IS
  PROCEDURE grava_inconsistencia;
  PROCEDURE zera_inconsistencia;
END;
