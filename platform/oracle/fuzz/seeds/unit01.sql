CREATE OR REPLACE PACKAGE BODY zepra.pkg_zepra IS
  v_empresa NUMBER;
  PROCEDURE set_empresa(p_empresa NUMBER) IS BEGIN v_empresa := p_empresa; END;
  FUNCTION get_empresa RETURN NUMBER IS BEGIN RETURN v_empresa; END;
END pkg_zepra;
