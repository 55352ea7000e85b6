CREATE OR REPLACE PACKAGE BODY zepra.pkg_erro IS
  FUNCTION mensagem_erro(p_erro VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    IF INSTR(p_erro, 'ORA-00001') > 0 THEN RETURN 'Registro já cadastrado.'; END IF;
    RETURN p_erro;
  END;
END;
