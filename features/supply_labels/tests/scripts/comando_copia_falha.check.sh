test ! -e etiqueta.txt && test ! -e etiqueta.bat || { echo "work file left behind" >&2; exit 1; }
