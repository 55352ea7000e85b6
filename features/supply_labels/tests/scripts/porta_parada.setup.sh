# Company 1's template label made larger than a pipe holds; the FIFO port's reader opens it and never
# reads (a stalled printer). Port writes give up after one second without progress.
banco_com_data_fixa 2026-03-14-09:26:53
etiqueta_grande
printf '[printer]\nwrite_timeout_ms=1000\n' >> etiquetas.ini
mkfifo etiquetas.fifo
sleep 60 < etiquetas.fifo &
processos=$!
host_args=--modeless
