#pragma once
// The report "Relação Inconsistências Contabilização": header, one growing detail band per
// inconsistency with the full description, footer with the issue date and page number on every page.
// A4 portrait; margins 6.35 mm top, left and right, 19.05 mm bottom.
// Thread contract: main thread only (painting with fonts).

#include <QString>
#include <functional>
#include <vector>

class QPrinter;

namespace ui {

struct LinhaInconsistencia {
    QString empresa;
    QString data;
    QString chave;
    QString especie;
    QString documento;
    QString descricaoErro;  // in full
};

class RelatorioInconsistencias {
public:
    QString pplbEmpresa = QStringLiteral("-");
    QString pplbPeriodo = QStringLiteral("-");
    // Runs before anything is painted (fills the header labels).
    std::function<void()> beforePrint;

    // Sets the page layout on the printer and paints the rows; returns the number of pages.
    int print(QPrinter& printer, const std::vector<LinhaInconsistencia>& linhas);
};

}  // namespace ui
