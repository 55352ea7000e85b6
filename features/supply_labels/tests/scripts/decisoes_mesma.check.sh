# Nine runs of the batch command (five, then two labels of which the first took three tries); five
# labels at the port.
[ "$(cat n)" = 9 ] || { echo "batch command runs: $(cat n)" >&2; exit 1; }
etiquetas=$(grep -c '^MATERIAL   005002' etiquetas.txt)
[ "$etiquetas" = 5 ] || { echo "labels at the port: $etiquetas (expected 5)" >&2; exit 1; }
