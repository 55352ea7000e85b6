# Physical-check labels of company 3 to a FIFO port; the host is non-modal so that quitting right
# after the jobs were handed over unloads the library while they still print.
porta_fifo etiquetas.fifo etiquetas.txt
host_args=--modeless
