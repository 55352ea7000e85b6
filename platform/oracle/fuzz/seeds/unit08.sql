CREATE OR REPLACE PACKAGE BODY zepra_ven.pkg_layout_exp IS
  PROCEDURE setar_data_utilizacao(p_id_layout_exp NUMBER) IS
  BEGIN
    UPDATE zepra_ven.layout_exp SET data_utilizacao = SYSDATE WHERE id_layout_exp = p_id_layout_exp;
  END;
END;
