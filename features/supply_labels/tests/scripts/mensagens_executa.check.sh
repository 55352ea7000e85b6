# Every click ended at its message: nothing reached the port.
test ! -e etiquetas_mensagens.prn || { echo "a label was printed" >&2; exit 1; }
