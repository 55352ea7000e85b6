#!/bin/sh
# Runs a host script against the real plug-in in zepra-host, in a fresh folder with a new demo
# database; then checks that the port file named by $3 exists (when given).
# Usage: run_host_script.sh ZEPRA_HOST SCRIPT [PORT_FILE]
set -eu
host="$1"
script="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '[database]\nrole_password=HostTest123\n' > etiquetas.ini
chmod 600 etiquetas.ini
ZEPRA_SETTINGS="$dir/etiquetas.ini" QT_QPA_PLATFORM=offscreen "$host" --database demo.db -platform offscreen --script "$script"
if [ $# -ge 3 ]; then
    test -s "$3" || { echo "port file $3 missing or empty" >&2; exit 1; }
    test ! -e etiqueta.txt || { echo "work file left behind" >&2; exit 1; }
fi
