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
#include <ctime>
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

// A template layout ready to print again and again: the layout's template for one resolution and its
// data query (the layout's SQL, or sqlFixa when not empty), read once; the data query is prepared on
// the first print. What a run that prints one layout per label keeps.
class TModeloZPL {
public:
    // Reads the layout on "Data_Base" for resolution "1", "2" or "3" (anything else is "1"); raises
    // rtl::Exception with the layout's messages (not found, no SQL, no template for the resolution).
    TModeloZPL(double idLayout, const QString& resolucao, const QString& sqlFixa);
    ~TModeloZPL();
    TModeloZPL(const TModeloZPL&) = delete;
    TModeloZPL& operator=(const TModeloZPL&) = delete;

    // Runs the data query with the list's values and sends one filled copy per row to `porta`,
    // stamping the layout per row. Every failure raises (as ImprimirEtiquetaZPL); `enviadas` as there.
    bool Imprimir(const TParametrosEtiquetaList& lista, const QString& porta, int* enviadas = nullptr);
    // From now on a copy sent in the second this template last stamped is not stamped again: the stamp
    // holds whole seconds and the database leaves it alone within the second it holds. For a run of
    // many labels, which would otherwise ask once a label.
    void CarimbarUmaVezPorSegundo() { porSegundo_ = true; }
    // Runs the data query with the list's values and hands each filled copy to `porEtiqueta`; nothing
    // is sent or stamped. Same checks and messages as Imprimir.
    void Percorrer(const TParametrosEtiquetaList& lista, const std::function<void(const QString&)>& porEtiqueta);

    // The station's Zebra resolution as the template printer looks it up for an empty one.
    static QString ResolucaoEstacao();

private:
    double idLayout_;
    QString id_;
    QString sqlDados_;
    QString modelo_;
    QString comandos_;  // the template's command characters (^, ~ and those ^CC/^CT set)
    std::unique_ptr<db::Query> dados_;
    bool porSegundo_ = false;
    std::time_t carimbado_ = -1;  // the second of the last stamp (with porSegundo_)
};

// Prints the template layout idLayout to `porta`: resolution "1" 203 dpi, "2" 300 dpi, "3" 600 dpi;
// empty looks up the station's PARAMETRO_BALANCA row (none: "1"; any other value: 203 dpi too).
// sqlFixa, when not empty, replaces the layout's SQL. Returns true after every row was sent; every
// failure raises rtl::Exception (database errors pass unchanged; a label the port or printer refused
// raises the print run's EFalhaSaida, a cancelled run rtl::EAbort). `enviadas`, when given, receives
// how many labels were handed to the run (0 for a data query without rows).
bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                         double idLayout, const QString& resolucao, int* enviadas = nullptr);

// The filled copies ImprimirEtiquetaZPL would send (one per row of the data query), with nothing
// sent and nothing recorded: the layout's last-use stamp stays as it was. Same checks and messages.
QStringList GerarEtiquetasZPL(const TParametrosEtiquetaList& lista, const QString& sqlFixa, double idLayout,
                              const QString& resolucao);

// Fills one copy of the template from the current row of `dados` (the marker rules of the layouts).
// A value's printer command characters (^, ~ and the prefixes the template sets with ^CC or ^CT) never
// act as commands: inside a field's data they are written as hexadecimal escapes of the field (which
// gets a ^FH when it has none); anywhere else the label is refused with rtl::Exception. A copy whose
// values hold none of them is exactly the template filled.
QString PreencherModeloZPL(const QString& modelo, db::Query& dados);

}  // namespace labels
