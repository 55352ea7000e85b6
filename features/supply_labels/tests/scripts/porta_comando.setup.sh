# Printer 2 gets a port text that would run a command if it reached the shell unquoted, and a batch
# command of its own that leaves a mark.
sql > /dev/null <<SQL
UPDATE ZEPRA_MAT.IMPRESSORA
   SET PORTA = 'x; touch pwned', COMANDO_LOTE = 'touch comando_rodou'
 WHERE ID_IMPRESSORA = 2;
SQL
