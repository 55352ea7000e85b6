# The data queries of layouts 1 (template) and 2 (fields) find no row.
sql > /dev/null <<'SQL'
UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = SQL || ' AND 1 = 0' WHERE ID_LAYOUT_EXP IN (1, 2);
SQL
