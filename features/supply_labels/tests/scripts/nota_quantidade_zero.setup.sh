# Every label read from a FIFO port.
porta_fifo etiquetas.fifo etiquetas_teste.prn
