# Company 1's template layout on a fixed server date, every label read from a FIFO port. The screen
# opens modeless: the modal clock check would refuse a server date so far from the local one.
banco_com_data_fixa 2026-03-14-09:26:53
porta_fifo etiquetas.fifo etiquetas.prn
host_args=--modeless
