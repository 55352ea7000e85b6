# A fixed field without a size: the line query of the layout's first record cannot be built.
sql > /dev/null <<'SQL'
UPDATE ZEPRA_VEN.LAYOUT_EXP_CAMPO SET TAMANHO = NULL WHERE ID_LAYOUT_EXP_CAMPO = 211;
SQL
status_esperado=1
