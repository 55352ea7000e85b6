sql > /dev/null <<'SQL'
UPDATE ZEPRA_MAT.IMPRESSORA SET PORTA = 'sem_pasta/etiquetas.prn' WHERE ID_IMPRESSORA = 2;
SQL
