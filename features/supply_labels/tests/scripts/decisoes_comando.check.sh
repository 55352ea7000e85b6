# The batch command ran six times; the port got the labels of runs 1, 3 and 5, whole.
[ "$(cat n)" = 6 ] || { echo "batch command runs: $(cat n)" >&2; exit 1; }
etiquetas=$(grep -c '^MATERIAL   005002' etiquetas.txt)
[ "$etiquetas" = 3 ] || { echo "labels at the port: $etiquetas (expected 3)" >&2; exit 1; }
[ "$(wc -l < etiquetas.txt)" = 9 ] || { echo "lines at the port: $(wc -l < etiquetas.txt)" >&2; exit 1; }
