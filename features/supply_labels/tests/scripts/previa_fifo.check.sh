# The preview left the database as it was, and wrote one file per label.
sqlite3 demo.db .dump > depois.sql
cmp antes.sql depois.sql || { echo "the preview changed the database" >&2; diff antes.sql depois.sql | head -20 >&2; exit 1; }
[ "$(ls previa)" = "$(printf 'etiqueta-1.zpl\netiqueta-2.zpl')" ] || { echo "saved: $(ls previa)" >&2; exit 1; }
# Then the same selection is printed to a FIFO: its bytes equal the saved files, in order.
porta_fifo etiquetas.fifo etiquetas.prn
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen timeout 60 "$host" --database demo.db $host_args -platform offscreen \
    --script "$(dirname "$script")/previa_fifo_impressao.txt" 9>&-
exec 9>&-
wait "$leitor"
leitor=
cat previa/etiqueta-1.zpl previa/etiqueta-2.zpl > salvas.prn
cmp salvas.prn etiquetas.prn || { echo "the saved labels differ from the printed ones" >&2; exit 1; }
