grep -q 'script:14: expect qt_msgbox_label: shows "Erro ao formatar campo do arquivo!' host.err ||
    { echo "the failing step was not reported" >&2; exit 1; }
