/*
 * Fills ZPL label templates from a layout's data query and sends the filled labels to a port or
 * returns them. TParametrosEtiquetaList holds the named, typed values a print routine offers.
 * TModeloZPL reads a layout's SQL and its template for the station's resolution once. Its
 * Percorrer binds the list to the SQL's parameters, opens the query and fills the template once
 * per row. A printer command character inside a value is written as hexadecimal data of a ^FH
 * field, or the label is refused. Imprimir sends each filled label and records the layout's use,
 * while GerarEtiquetasZPL collects the labels instead.
 */
#include "labels/etiqueta_zpl.h"

#include "data/zepra_routines.h"
#include "labels/saida_impressora.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <ctime>

namespace labels {

TParametrosEtiquetaList::TParametrosEtiquetaList() = default;
TParametrosEtiquetaList::~TParametrosEtiquetaList() = default;

// Returns the new item's index: 0 for the first item added.
int TParametrosEtiquetaList::Add(PParametrosEtiqueta Value) {
    items_.emplace_back(Value);
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const rtl::Variant& valor, db::FieldType tipoDados) {
    return Add(new TParametrosEtiqueta{nome, valor, tipoDados});
}

// An index out of range throws, unlike Params, which returns null for a name it does not find.
PParametrosEtiqueta TParametrosEtiquetaList::Items(int Index) const {
    if (Index < 0 || Index >= Count()) {
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    }
    return items_[static_cast<size_t>(Index)].get();
}

// Names are compared upper-cased, so case does not matter. When names repeat, the first match
// wins, and null means no item has that name.
PParametrosEtiqueta TParametrosEtiquetaList::Params(const QString& ParamName) const {
    const QString wanted = rtl::AnsiUpperCase(ParamName);
    for (const auto& item : items_) {
        if (item && rtl::AnsiUpperCase(item->nome) == wanted) return item.get();
    }
    return nullptr;
}

namespace {

// A printer command character a value brings stands in the filled text as U+E000 plus its code until
// the whole template is filled; then it is written as a hexadecimal escape of its field (^FH).
constexpr char16_t kSentinela = 0xE000;

bool sentinela(QChar c) { return c.unicode() >= kSentinela && c.unicode() < kSentinela + 0x80; }

// The characters that start commands in this template: ^ and ~, and those it sets with ^CC/~CC
// (format prefix) and ^CT/~CT (control prefix).
QString caracteresDeComando(const QString& modelo) {
    // At each known command character, the next two letters are read. CC or CT followed by a new
    // ASCII character adds that character: "^CC$" adds $, and after that "$CT@" adds @. The set
    // only grows, so ^ and ~ stay in it after a redefinition.
    QString comandos = QStringLiteral("^~");
    for (qsizetype i = 0; i + 3 < modelo.size(); ++i) {
        if (!comandos.contains(modelo[i])) continue;
        const QString codigo = modelo.mid(i + 1, 2).toUpper();
        const QChar novo = modelo[i + 3];
        if ((codigo == QStringLiteral("CC") || codigo == QStringLiteral("CT")) && novo.unicode() < 0x80 &&
            !comandos.contains(novo))
            comandos += novo;
    }
    return comandos;
}

// The value with its command characters replaced by stand-ins.
QString protegido(const QString& valor, const QString& comandos, bool& tinha) {
    // tinha is only ever set here, never cleared, so the caller starts it as false.
    QString r = valor;
    for (QChar& c : r) {
        if (comandos.contains(c)) {
            c = QChar(static_cast<char16_t>(kSentinela + c.unicode()));
            tinha = true;
        }
    }
    return r;
}

// Two upper-case hexadecimal digits: '^' gives "5E" and '~' gives "7E".
QString hex2(char16_t c) { return QStringLiteral("%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0')).toUpper(); }

// Writes the stand-ins of a filled template as data: inside a field's data (after ^FD or ^FV) as
// hexadecimal escapes, the field given a ^FH (with an indicator its data does not hold) when it had
// none. A stand-in anywhere else would be part of a command: the label is refused.
QString escaparCampos(const QString& t, const QStringList& colunas) {
    // The loop tracks the current format and control prefixes, and whether the open field already
    // has a ^FH and with which indicator, until its ^FS.
    QChar formato = u'^', controle = u'~';
    bool fh = false;
    QChar indicador = u'_';
    QString out;
    out.reserve(t.size() + 16);
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = t[i];
        if (sentinela(ch)) {
            throw rtl::Exception(QStringLiteral("O valor de ") + colunas.join(QStringLiteral(", ")) +
                                 QStringLiteral(" contém caracteres de comando da impressora (^ ou ~) fora de um campo de "
                                                "texto (^FD) do Layout Etiqueta: a etiqueta não foi enviada."));
        }
        // Only a prefix followed by at least two more characters can start a command; anything
        // else is copied as it is.
        if ((ch != formato && ch != controle) || i + 2 >= n) {
            out += ch;
            ++i;
            continue;
        }
        const QString codigo = t.mid(i + 1, 2).toUpper();
        const QChar parametro = i + 3 < n ? t[i + 3] : QChar();
        if (ch == formato && (codigo == QStringLiteral("FD") || codigo == QStringLiteral("FV"))) {
            qsizetype fim = i + 3;
            while (fim < n && t[fim] != formato && t[fim] != controle) ++fim;
            const QString dados = t.mid(i + 3, fim - i - 3);
            if (std::none_of(dados.begin(), dados.end(), sentinela)) {
                out += t.mid(i, fim - i);
                i = fim;
                continue;
            }
            // Under an existing ^FH, that field's indicator is used. Otherwise the first candidate
            // that is neither in the data nor a current prefix is used, and the label is refused
            // when every candidate is taken.
            QChar usar = indicador;
            if (!fh) {
                usar = QChar();
                for (const QChar c : QStringLiteral("_\\#|!$%&*@")) {
                    if (!dados.contains(c) && c != formato && c != controle) {
                        usar = c;
                        break;
                    }
                }
                if (usar.isNull()) {
                    throw rtl::Exception(QStringLiteral("O valor de ") + colunas.join(QStringLiteral(", ")) +
                                         QStringLiteral(" contém caracteres de comando da impressora (^ ou ~) que o campo "
                                                        "não permite escrever: a etiqueta não foi enviada."));
                }
                out += formato + QStringLiteral("FH") + usar;
            }
            out += t.mid(i, 3);
            for (const QChar c : dados) out += sentinela(c) ? usar + hex2(c.unicode() - kSentinela) : QString(c);
            i = fim;
            continue;
        }
        // ^FS clears the field's ^FH state. ^FH keeps its indicator, or _ when none or a prefix
        // follows. CC and CT after either prefix change the prefixes for the rest of the text.
        if (ch == formato && codigo == QStringLiteral("FS")) {
            fh = false;
            indicador = u'_';
        } else if (ch == formato && codigo == QStringLiteral("FH")) {
            fh = true;
            indicador = parametro.isNull() || parametro == formato || parametro == controle ? QChar(u'_') : parametro;
        } else if (codigo == QStringLiteral("CC") && !parametro.isNull()) {
            formato = parametro;
        } else if (codigo == QStringLiteral("CT") && !parametro.isNull()) {
            controle = parametro;
        }
        out += ch;
        ++i;
    }
    return out;
}

}  // namespace

namespace {

// PreencherModeloZPL with the template's command characters already known.
QString preencher(const QString& modelo, const QString& comandos, db::Query& dados) {
    QString copia = modelo;
    // A value's printer command characters never act as commands: they are filled in as stand-ins and
    // written as data at the end. A label whose values hold none is filled exactly as the layout says.
    QStringList comComandos;
    // Each column of the current row is tried as <<NAME>> and as <<UNICODE NAME>>.
    const int n = dados.fieldCount();
    for (int i = 0; i < n; ++i) {
        db::Field& campo = dados.field(i);
        const QString& nome = campo.fieldName();
        // Found in the column's exact case, then replaced in any case.
        const QString marcador = QStringLiteral("<<") + nome + QStringLiteral(">>");
        // A marker written in the template only in another case than the column's name is never
        // found, so it stays unfilled.
        if (copia.contains(marcador, Qt::CaseSensitive)) {
            bool tinha = false;
            copia.replace(marcador, protegido(campo.asString(), comandos, tinha), Qt::CaseInsensitive);
            if (tinha) comComandos << marcador;
        }
        const QString marcadorUnicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (copia.contains(marcadorUnicode, Qt::CaseSensitive)) {
            bool tinha = false;
            // The UNICODE marker takes the column as hexadecimal text and converts it to text
            // before protecting it.
            copia.replace(marcadorUnicode, protegido(zepra::HexParaTexto(ParaAnsi(campo.asString())), comandos, tinha),
                          Qt::CaseInsensitive);
            if (tinha) comComandos << marcadorUnicode;
        }
    }
    // escaparCampos runs only when some value held a command character. comComandos names those
    // markers for its error messages.
    return comComandos.isEmpty() ? copia : escaparCampos(copia, comComandos);
}

}  // namespace

// This call reads the template's command characters each time, while TModeloZPL reads them once in
// its constructor.
QString PreencherModeloZPL(const QString& modelo, db::Query& dados) {
    return preencher(modelo, caracteresDeComando(modelo), dados);
}

namespace {

// The value must take the declared type now: a failure belongs to the binding step, not to the
// opening of the query.
void converterParaTipo(const rtl::Variant& valor, db::FieldType tipo) {
    // The converted value is thrown away: only a failure matters, and it reaches Percorrer's
    // handler, which names the parameter. Null or empty values, and types not listed, are not
    // checked.
    if (valor.isNull() || valor.isEmpty()) return;
    switch (tipo) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
        (void)valor.toInt64();
        break;
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
        (void)valor.toDouble();
        break;
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
        (void)valor.toDateTime();
        break;
    default:
        break;
    }
}

[[noreturn]] void falhar(const QString& mensagem) { throw rtl::Exception(mensagem); }

}  // namespace

// The lookup is by the current company and station name. Without a row the result is "1", which
// the constructor treats as 203 dpi.
QString TModeloZPL::ResolucaoEstacao() {
    db::Query q(QStringLiteral("Data_Base"));
    q.sql() << QStringLiteral(" select B.RESOLUCAO_IMPRESSORA_ZEBRA ")
            << QStringLiteral("   from zepra_pcp.parametro_balanca b ")
            << QStringLiteral("  where b.codigo_empresa = :codigo_empresa ")
            << QStringLiteral("    and b.estacao = :estacao ");
    q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(zepra::EmpresaAtual().toInt());
    q.paramByName(QStringLiteral("estacao")).setAsString(zepra::NomeEstacao());
    q.open();
    return q.eof() ? QStringLiteral("1") : q.field(0).asString();
}

TModeloZPL::TModeloZPL(double idLayout, const QString& resolucao, const QString& sqlFixa)
    : idLayout_(idLayout), id_(rtl::FloatToStr(idLayout)) {
    // A station configured with no known resolution prints the 203 dpi template.
    const QString res = resolucao == QStringLiteral("2") || resolucao == QStringLiteral("3") ? resolucao : QStringLiteral("1");
    db::Query layout(QStringLiteral("Data_Base"));
    layout.sql() << QStringLiteral("SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi ")
                 << QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP L ")
                 << QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP ")
                 << QStringLiteral("   AND L.NOVO_LAYOUT = 1 ");
    layout.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    layout.open();
    // Only layouts with NOVO_LAYOUT = 1 are found.
    if (layout.eof()) {
        falhar(QStringLiteral("Layout Etiqueta (") + id_ + QStringLiteral(") não localizado. Por favor verifique."));
    }
    sqlDados_ = layout.field(0).asString();
    if (rtl::Trim(sqlDados_).isEmpty()) {
        falhar(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + id_ +
               QStringLiteral(") está vazio. Por favor verifique."));
    }
    // Resolutions "1", "2" and "3" read columns 1, 2 and 3, the 203, 300 and 600 dpi templates:
    // "2" reads LAYOUT_ETIQUETA_300dpi.
    const int coluna = res == QStringLiteral("1") ? 1 : res == QStringLiteral("2") ? 2 : 3;
    modelo_ = layout.field(coluna).asString();
    if (rtl::Trim(modelo_).isEmpty()) {
        const QString dpi = coluna == 1 ? QStringLiteral("203") : coluna == 2 ? QStringLiteral("300") : QStringLiteral("600");
        falhar(QStringLiteral("O campo Código ZPL ") + dpi + QStringLiteral(" dpi do Layout Etiqueta (") + id_ +
               QStringLiteral(") está vazio. Por favor verifique."));
    }
    // A fixed SQL from the job replaces the layout's own SQL. The layout's SQL was already
    // required to be non-empty above.
    if (!sqlFixa.isEmpty()) sqlDados_ = sqlFixa;
    comandos_ = caracteresDeComando(modelo_);
}

TModeloZPL::~TModeloZPL() = default;

void TModeloZPL::Percorrer(const TParametrosEtiquetaList& lista, const std::function<void(const QString&)>& porEtiqueta) {
    // The data query is prepared on the first call and kept for later labels of the same template.
    // It is closed before each reuse.
    if (!dados_) {
        auto dados = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        dados->sql() << sqlDados_;
        dados->prepare();
        dados_ = std::move(dados);
    }
    db::Query& dados = *dados_;
    dados.close();
    // No read stays open on the connection until the next label, whatever happens.
    struct Fecha {
        db::Query& q;
        ~Fecha() {
            try {
                q.close();
            } catch (...) {
            }
        }
    } fecha{dados};
    db::Params& params = dados.params();
    // Every parameter is checked before any is bound.
    for (int i = 0; i < params.count(); ++i) {
        if (!lista.Params(params[i].name())) {
            falhar(QStringLiteral("Parâmetro (") + params[i].name() + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                   id_ + QStringLiteral(") não previsto na Rotina de Impressão"));
        }
    }
    // Each parameter gets its type, the conversion check and then its value. Any std::exception
    // from these steps becomes a message with the parameter's name, value and type number.
    for (int i = 0; i < params.count(); ++i) {
        const PParametrosEtiqueta p = lista.Params(params[i].name());
        try {
            params[i].setDataType(p->tipoDados);
            converterParaTipo(p->valor, p->tipoDados);
            params[i].setValue(p->valor);
        } catch (const std::exception&) {
            falhar(QStringLiteral("Atenção Problemas no parâmetro ") + params[i].name() + QStringLiteral(" com valor ") +
                   rtl::VarToStr(p->valor) + QStringLiteral(" e tipo de dados ") + QString::number(static_cast<int>(p->tipoDados)));
        }
    }
    dados.open();
    // One label is made per row, and a query with no rows produces no label and no error.
    for (; !dados.eof(); dados.next()) porEtiqueta(preencher(modelo_, comandos_, dados));
}

// enviadas counts the labels handed to the port. The function returns true whenever it returns,
// and failures leave by exception.
bool TModeloZPL::Imprimir(const TParametrosEtiquetaList& lista, const QString& porta, int* enviadas) {
    if (enviadas) *enviadas = 0;
    Percorrer(lista, [&](const QString& etiqueta) {
        EnviarPortaImpressora(etiqueta, porta);
        if (enviadas) ++*enviadas;
        // With porSegundo_ set, the layout's use is recorded at most once per wall-clock second,
        // and carimbado_ holds the last second recorded. Without it, every label is recorded.
        const std::time_t segundo = porSegundo_ ? std::time(nullptr) : -1;
        if (!porSegundo_ || segundo != carimbado_) {
            zepra::RegistraUsoLayout(QStringLiteral("Data_Base"), idLayout_);
            carimbado_ = segundo;
        }
    });
    return true;
}

bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                         double idLayout, const QString& resolucao, int* enviadas) {
    // An empty resolution asks the station. The template is built for each call, so its prepared
    // query does not outlive the call.
    TModeloZPL modelo(idLayout, resolucao.isEmpty() ? TModeloZPL::ResolucaoEstacao() : resolucao, sqlFixa);
    return modelo.Imprimir(lista, porta, enviadas);
}

QStringList GerarEtiquetasZPL(const TParametrosEtiquetaList& lista, const QString& sqlFixa, double idLayout,
                              const QString& resolucao) {
    TModeloZPL modelo(idLayout, resolucao.isEmpty() ? TModeloZPL::ResolucaoEstacao() : resolucao, sqlFixa);
    QStringList etiquetas;
    modelo.Percorrer(lista, [&](const QString& etiqueta) { etiquetas.append(etiqueta); });
    return etiquetas;
}

}  // namespace labels
