CREATE OR REPLACE PACKAGE zepra_ven.pkg_layout_exp IS
  PROCEDURE setar_data_utilizacao(p_id_layout_exp NUMBER);
END;
