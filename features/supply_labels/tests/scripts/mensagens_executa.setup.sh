# Companies that each fail one check of "&Etiquetas" and every check after it:
#   99 has no material parameters (nor a company row);
#    3 has a layout without SQL that is also inactive;
#    9 and 8 have material parameters but no company row (inactive layout 6; active layout 1).
# The schema's foreign key forbids parameters of an unknown company, so those two rows go in through
# a raw SQLite session with the key checks off; the engine keeps ZEPRA_MAT.PARAMETRO_MATERIAIS as the
# table "ZEPRA_MAT$PARAMETRO_MATERIAIS".
sql > /dev/null <<'SQL'
INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, ID_IDIOMA, SQL, ATIVO, NOVO_LAYOUT)
VALUES (8, 'Etiqueta sem SQL', 'E', 1, NULL, 0, 0);
UPDATE ZEPRA_MAT.PARAMETRO_MATERIAIS SET ID_LAYOUT_ETQ_MATERIAL = 8 WHERE CODIGO_EMPRESA = 3;
SQL
sqlite3 demo.db <<'SQL'
PRAGMA foreign_keys = OFF;
INSERT INTO "ZEPRA_MAT$PARAMETRO_MATERIAIS" (CODIGO_EMPRESA, PORTA_IMPRESSAO_ETIQUETAS, ID_LAYOUT_ETQ_MATERIAL, DIAS_FUTUROS_ESTOQUE)
VALUES (9, 'etiquetas_9.prn', 6, 0), (8, 'etiquetas_8.prn', 1, 0);
SQL
