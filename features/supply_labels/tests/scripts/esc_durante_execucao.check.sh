# The run went on after "No" and stopped after "Yes", on a whole label.
etiquetas=$(grep -c '^MATERIAL   005002' etiquetas.txt)
[ "$etiquetas" -ge 3 ] && [ "$etiquetas" -lt 1000 ] ||
    { echo "labels at the port: $etiquetas (expected 3 to 999)" >&2; exit 1; }
[ "$(wc -l < etiquetas.txt)" = $((etiquetas * 3)) ] || { echo "a label was cut" >&2; exit 1; }
