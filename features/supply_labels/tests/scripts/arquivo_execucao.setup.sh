# Company 1's template layout on a fixed server date, to a regular file that already holds more than
# the run will write.
banco_com_data_fixa 2026-03-14-09:26:53
head -c 5000 /dev/zero | tr '\0' '#' > etiquetas.prn
host_args=--modeless
