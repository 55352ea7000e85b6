test ! -e etiquetas.prn || { echo "a label was printed" >&2; exit 1; }
