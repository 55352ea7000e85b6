# The job printing when the host quit finished its label, whole; the jobs still waiting for the
# printer were stopped before printing, and the host ended normally.
etiquetas=$(grep -a -o '\^XZ' etiquetas.txt | wc -l)
[ "$etiquetas" -ge 1 ] && [ "$etiquetas" -lt 5 ] ||
    { echo "labels printed: $etiquetas (expected 1 to 4)" >&2; exit 1; }
