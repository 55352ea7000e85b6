#!/bin/sh
# Runs a host script against the real plug-in in zepra-host, in a fresh folder with a new demo
# database; then checks that the port file named by $3 exists (when given), that no work file was
# left behind, and that the port file holds exactly the bytes of $4 (when given).
#
# Beside SCRIPT (NAME.txt) there may be:
#   NAME.setup.sh  sourced in the folder before the host starts: it may make the database on a fixed
#                  server date with `banco_com_data_fixa`, prepare it with `sql` (statements on
#                  standard input) or `etiqueta_grande`, make a FIFO port with `porta_fifo` (or printer 2
#                  failing on given runs with `impressora_que_falha`), and set host_args (more options
#                  for zepra-host, e.g. --modeless), processos (background processes of its own, ended
#                  with the run) and status_esperado (the host's exit status the run must end with, 0
#                  unless set);
#   NAME.check.sh  sourced after the host ended with that status and the FIFO reader has read
#                  everything; the host's standard error is in host.err.
# Usage: run_host_script.sh ZEPRA_HOST SCRIPT [PORT_FILE [EXPECTED_BYTES]]
set -eu
host="$1"
script="$2"
bin=$(dirname "$host")
base="${script%.txt}"
dir=$(mktemp -d)
leitor=
processos=
# shellcheck disable=SC2086
trap '[ -z "$leitor" ] || kill "$leitor" 2>/dev/null; [ -z "$processos" ] || kill $processos 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir"
printf '[database]\nrole_password=HostTest123\n' > etiquetas.ini
chmod 600 etiquetas.ini
export ZEPRA_SETTINGS="$dir/etiquetas.ini"
host_args=
status_esperado=0

# Runs the statements on standard input on the test database, made with the demo data first.
sql() {
    [ -e demo.db ] || "$bin/zepra-sql" demo.db --init --demo < /dev/null
    "$bin/zepra-sql" demo.db
}

# A new demo database whose server clock is fixed at $1 (YYYY-MM-DD-HH24:MI:SS) before the demo data
# go in: the data's dates, SYSDATE and the dates the screen shows are known to the script.
banco_com_data_fixa() {
    "$bin/zepra-sql" demo.db --init < /dev/null
    echo "ALTER SYSTEM SET FIXED_DATE = '$1';" | "$bin/zepra-sql" demo.db
    "$bin/zepra-sql" demo.db --demo < /dev/null
}

# Company 1's template layout made larger than a pipe holds (about 96 KB): writing one label to a FIFO
# waits for its reader.
etiqueta_grande() {
    sql > /dev/null <<'SQL'
UPDATE ZEPRA_VEN.LAYOUT_EXP
   SET LAYOUT_ETIQUETA = '^XA^FD' || RPAD('X', 32767, 'X') || RPAD('X', 32767, 'X') || RPAD('X', 32767, 'X') || '^FS^XZ'
 WHERE ID_LAYOUT_EXP = 1;
SQL
}

# A FIFO port whose bytes, from every label, end up in the file $2. The runner keeps the FIFO open
# for writing until the host has ended, so the reader stops only once it has read everything.
porta_fifo() {
    mkfifo "$1"
    cat "$1" > "$2" &
    leitor=$!
    exec 9> "$1"
}

# Printer 2 copies each label to the FIFO port etiquetas.fifo (its bytes in etiquetas.txt) after a
# batch command that counts its runs in the file "n" and fails (exit status 1, nothing copied) on the
# runs given, e.g. `impressora_que_falha 2 4 6`.
impressora_que_falha() {
    echo " $* " > falhas
    sql > /dev/null <<'SQL'
UPDATE ZEPRA_MAT.IMPRESSORA
   SET PORTA = 'etiquetas.fifo',
       COMANDO_LOTE = 'n=$(($(cat n 2>/dev/null || echo 0) + 1)); echo $n > n; case "$(cat falhas)" in *" $n "*) exit 1;; esac'
 WHERE ID_IMPRESSORA = 2;
SQL
    porta_fifo etiquetas.fifo etiquetas.txt
}

if [ -f "$base.setup.sh" ]; then
    . "$base.setup.sh"
fi

# A host that hangs (a screen nobody closes) fails the run in a minute.
status=0
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen timeout 60 "$host" --database demo.db $host_args -platform offscreen --script "$script" \
    9>&- 2> host.err || status=$?
cat host.err >&2
[ "$status" = "$status_esperado" ] ||
    { echo "zepra-host ended with status $status, expected $status_esperado" >&2; exit 1; }

if [ -n "$leitor" ]; then
    exec 9>&-
    wait "$leitor"
    leitor=
fi
if [ -f "$base.check.sh" ]; then
    . "$base.check.sh"
fi
if [ $# -ge 3 ]; then
    test -s "$3" || { echo "port file $3 missing or empty" >&2; exit 1; }
    test ! -e etiqueta.txt || { echo "work file left behind" >&2; exit 1; }
    test ! -e etiqueta.bat || { echo "batch file left behind" >&2; exit 1; }
fi
if [ $# -ge 4 ]; then
    cmp "$3" "$4" || { echo "port file $3 differs from $4" >&2; exit 1; }
fi
