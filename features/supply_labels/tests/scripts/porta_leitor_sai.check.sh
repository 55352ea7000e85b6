# The reader had its kilobyte of the first label.
[ "$(wc -c < lido.txt)" -eq 1000 ] || { echo "the reader got $(wc -c < lido.txt) bytes" >&2; exit 1; }
