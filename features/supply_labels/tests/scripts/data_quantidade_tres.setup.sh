# The demo data entered on a fixed server date (14/03/2026), every label read from a FIFO port; the
# screen opens modeless (the modal clock check would refuse that date).
banco_com_data_fixa 2026-03-14-09:26:53
porta_fifo etiquetas.fifo etiquetas.prn
host_args=--modeless
