# Printer 2 takes half a second per label, to a FIFO port.
sql > /dev/null <<'SQL'
UPDATE ZEPRA_MAT.IMPRESSORA SET PORTA = 'etiquetas.fifo', COMANDO_LOTE = 'sleep 0.5' WHERE ID_IMPRESSORA = 2;
SQL
porta_fifo etiquetas.fifo etiquetas.txt
