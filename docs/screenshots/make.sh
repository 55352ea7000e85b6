#!/usr/bin/env bash
# Remakes the pictures of this folder on a virtual X display (Xvfb): the demo host on a new demo
# database driven by telas.txt (its grab steps: the supply screen, a lookup, a confirmation), then
# the error dialog and the accounting inconsistency form as the error handler opens them
# (zepra-telas-documentacao), and the first page of the form's printed report.
#   apt-get install xvfb openbox     (once; the build and the tests need neither)
#   docs/screenshots/make.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v Xvfb >/dev/null; then
  echo "make.sh: Xvfb is missing; install it first: apt-get install xvfb" >&2
  exit 2
fi
scripts/setup

root="$PWD"
out="$root/docs/screenshots"
work=$(mktemp -d)
xvfb=
wm=
cleanup() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb takes a free number and writes it to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "make.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# With a window manager the windows get their title bars (apt-get install openbox); without one
# they are pictured bare.
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi

export ZEPRA_SETTINGS="$work/etiquetas.ini"
(umask 077 && printf '[database]\nrole_password=Documentacao1\n' >"$ZEPRA_SETTINGS")
build/bin/zepra-sql "$work/demo.db" --init --demo </dev/null

(cd "$work" && "$root/build/bin/zepra-host" --database demo.db --script "$out/telas.txt")
mv "$work"/*.png "$out/"

build/tests/zepra-telas-documentacao "$work"
mv "$work/erro.png" "$work/contabilidade.png" "$out/"
pdftoppm -png -r 70 -singlefile "$work/relatorio_contabil.pdf" "$out/relatorio_contabil"
echo "make.sh: pictures in $out"
