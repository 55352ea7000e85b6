# Nothing reached a port, and no folder was made for it.
test ! -e sem_pasta || { echo "the port's folder was created" >&2; exit 1; }
