# The printer's own command ran; the port text ran nothing; the work files are gone.
test -e comando_rodou || { echo "the printer's batch command did not run" >&2; exit 1; }
test ! -e pwned || { echo "the port text ran a command" >&2; exit 1; }
test -s 'x; touch pwned' || { echo "the label did not reach the port named by the whole text" >&2; exit 1; }
test ! -e etiqueta.txt && test ! -e etiqueta.bat || { echo "work file left behind" >&2; exit 1; }
