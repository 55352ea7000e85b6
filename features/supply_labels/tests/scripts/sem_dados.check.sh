# No port was even opened.
test ! -e etiquetas_modelo.prn && test ! -e etiquetas_campos.prn || { echo "a port was opened" >&2; exit 1; }
