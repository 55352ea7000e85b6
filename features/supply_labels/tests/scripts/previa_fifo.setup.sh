# Company 1's template layout on a fixed server date (the labels of the preview and of the run that
# follows are the same bytes), and a dump of the database before the preview.
banco_com_data_fixa 2026-03-14-09:26:53
host_args=--modeless
mkdir previa
sqlite3 demo.db .dump > antes.sql
