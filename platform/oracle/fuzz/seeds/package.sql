CREATE OR REPLACE PACKAGE BODY zepra.pkg_exemplo IS
  v_total NUMBER := 0;
  CURSOR c_itens(p_id NUMBER) IS SELECT a, b FROM t WHERE a = p_id;
  FUNCTION dobro(x IN NUMBER DEFAULT 1) RETURN NUMBER IS
  BEGIN
    RETURN x * 2;
  END dobro;
  PROCEDURE soma(p_id IN NUMBER, p_saida OUT NUMBER) IS
    e_nada EXCEPTION;
    PRAGMA EXCEPTION_INIT(e_nada, -1403);
  BEGIN
    FOR r IN c_itens(p_id) LOOP
      v_total := v_total + dobro(r.b);
    END LOOP;
    p_saida := v_total;
  EXCEPTION
    WHEN e_nada OR TOO_MANY_ROWS THEN
      RAISE;
  END soma;
BEGIN
  v_total := pkg.v;
END pkg_exemplo;
