sql > /dev/null <<'SQL'
UPDATE ZEPRA_MAT.IMPRESSORA SET PORTA = 'etiquetas.prn', COMANDO_LOTE = 'env > ambiente.txt' WHERE ID_IMPRESSORA = 2;
SQL
# After the database was made: zepra-sql --init would take the role password from here.
export ZEPRA_ROLE_PASSWORD=SegredoDoPapel123 ZEPRA_DB_PASSWORD=SegredoDoBanco456 PGPASSWORD=SegredoDoServidor789
