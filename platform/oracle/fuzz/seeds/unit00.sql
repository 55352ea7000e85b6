CREATE OR REPLACE PACKAGE zepra.pkg_zepra IS
  PROCEDURE set_empresa(p_empresa NUMBER);
  FUNCTION get_empresa RETURN NUMBER;
END pkg_zepra;
