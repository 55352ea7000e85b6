# The field layout of company 2 printed through printer 2's batch command, on a fixed server date,
# every label read from a FIFO port. The command lets the first label through at once and holds each
# later one for three seconds: the script sees one label printed and cancels while the second prints.
banco_com_data_fixa 2026-03-14-09:26:53
sql > /dev/null <<'SQL'
UPDATE ZEPRA_MAT.IMPRESSORA
   SET PORTA = 'etiquetas.fifo',
       COMANDO_LOTE = 'if [ -e primeira ]; then sleep 3; else touch primeira; fi'
 WHERE ID_IMPRESSORA = 2;
SQL
porta_fifo etiquetas.fifo etiquetas.txt
host_args=--modeless
