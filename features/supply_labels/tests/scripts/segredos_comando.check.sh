# The command ran with an environment, and no secret in it.
grep -q '^PATH=' ambiente.txt || { echo "the batch command did not run" >&2; exit 1; }
! grep -q Segredo ambiente.txt || { echo "a secret reached the batch command: $(grep Segredo ambiente.txt)" >&2; exit 1; }
test -s etiquetas.prn || { echo "the label was not printed" >&2; exit 1; }
