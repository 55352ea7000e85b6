# Company 1's template label made larger than a pipe holds, so that its write waits for the printer;
# the FIFO port's reader takes the first kilobyte and goes away while the label is being written.
banco_com_data_fixa 2026-03-14-09:26:53
etiqueta_grande
mkfifo etiquetas.fifo
head -c 1000 etiquetas.fifo > lido.txt &
leitor=$!
host_args=--modeless
