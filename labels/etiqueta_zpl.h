#pragma once
// ZPL template layouts: the caller's named parameter values and the printing of a template layout
// (one filled copy of the station's template per row of the layout's data query).
//
// Thread contract: a list belongs to one thread; ImprimirEtiquetaZPL has no state of its own and runs
// on any thread (its queries use "Data_Base").

#include "platform/core/variant.h"
#include "platform/db/db.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace labels {

struct TParametrosEtiqueta {
    QString nome;                         // as written after the colon; matched without regard to case
    rtl::Variant valor;                   // may be Null
    db::FieldType tipoDados = db::ftUnknown;
};
using PParametrosEtiqueta = TParametrosEtiqueta*;

// Owns its entries. Duplicate names are allowed; only the first is ever found.
class TParametrosEtiquetaList {
public:
    TParametrosEtiquetaList();
    ~TParametrosEtiquetaList();
    TParametrosEtiquetaList(const TParametrosEtiquetaList&) = delete;
    TParametrosEtiquetaList& operator=(const TParametrosEtiquetaList&) = delete;

    // Takes the entry (allocated with new) and returns its index.
    int Add(PParametrosEtiqueta Value);
    int Add(const QString& nome, const rtl::Variant& valor, db::FieldType tipoDados);
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises rtl::Exception "List index out of bounds (n)" outside the list.
    PParametrosEtiqueta Items(int Index) const;
    // First entry whose locale upper-case name equals ParamName's; nullptr when none.
    PParametrosEtiqueta Params(const QString& ParamName) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> items_;
};

// Prints the template layout idLayout to `porta`: resolution "1" 203 dpi, "2" 300 dpi, "3" 600 dpi;
// empty looks up the station's PARAMETRO_BALANCA row (none: "1"; any other value: 203 dpi too).
// sqlFixa, when not empty, replaces the layout's SQL. Returns true after every row was sent; every
// failure raises rtl::Exception (database and port errors pass unchanged).
bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                         double idLayout, const QString& resolucao);

// The filled copies ImprimirEtiquetaZPL would send (one per row of the data query), with nothing
// sent and nothing recorded: the layout's last-use stamp stays as it was. Same checks and messages.
QStringList GerarEtiquetasZPL(const TParametrosEtiquetaList& lista, const QString& sqlFixa, double idLayout,
                              const QString& resolucao);

// The resolution a template prints at: "1", "2" or "3" (`resolucao`, or the station's when empty),
// as ImprimirEtiquetaZPL chooses it.
QString ResolucaoEtiquetaZPL(const QString& resolucao);

// Fills one copy of the template from the current row of `dados` (the marker rules of the layouts).
QString PreencherModeloZPL(const QString& modelo, db::Query& dados);

}  // namespace labels
