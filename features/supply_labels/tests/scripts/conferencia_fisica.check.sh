# The five labels of the first run, and of the second the one being printed when the host quit
# (or none), whole; the host ended normally.
etiquetas=$(grep -a -o '\^XZ' etiquetas.txt | wc -l)
[ "$etiquetas" -ge 5 ] && [ "$etiquetas" -le 6 ] ||
    { echo "labels printed: $etiquetas (expected 5 or 6)" >&2; exit 1; }
[ "$(grep -a -c '\^XA' etiquetas.txt)" = "$etiquetas" ] || { echo "a label was cut" >&2; exit 1; }
