#pragma once
// Common database routines. Each one that reads the database creates its own query on the
// connection it names, runs one statement and frees the query whatever happens.
//
// Thread contract: no shared state; callable from any thread (the connection is shared).

#include "platform/core/variant.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace db {
class Query;
}

namespace zepra {

// The server's date and time (day number with fraction, one-second resolution).
double DataHoraServidor();
// The session's current company as an Integer Variant; a null company reads as 0.
rtl::Variant EmpresaAtual();
// Next value of the sequence (name trimmed). A sequence that does not exist raises rtl::Exception
// "Sequence <name> não existe!"; any other failure (a busy database...) raises its own text.
double ProximoSequencial(const QString& Sequence);
// The company's name upper-cased (a-z only); "<Todas>" for 0 or less; "" for an unknown code.
QString NomeEmpresa(double Codigo);
// First column of "SELECT Campo FROM Tabela WHERE Chave = :1 [AND (Condicao)]" with Valor bound as
// text; Null when no row matches. Tabela, Campo, Chave and Condicao come from code, never from users.
rtl::Variant BuscaValorCampo(const QString& Tabela, const QString& Campo, const QString& Chave,
                             const QString& Condicao, const rtl::Variant& Valor);

// BuscaValorCampo with its statement kept prepared, for a caller that looks the same column up again
// and again (on "data_base"); each Buscar sends what BuscaValorCampo sends. One thread at a time.
class TBuscaValorCampo {
public:
    TBuscaValorCampo(const QString& Tabela, const QString& Campo, const QString& Chave, const QString& Condicao);
    ~TBuscaValorCampo();
    TBuscaValorCampo(const TBuscaValorCampo&) = delete;
    TBuscaValorCampo& operator=(const TBuscaValorCampo&) = delete;
    rtl::Variant Buscar(const rtl::Variant& Valor);

private:
    std::unique_ptr<db::Query> q_;
};
// The workstation's name: "ClientName" when it looks like a real client name, else the host name.
QString NomeEstacao();
// Stamps the last use of the export layout, on the connection named DatabaseName.
void RegistraUsoLayout(const QString& DatabaseName, double IdLayout);
// Hexadecimal text of UTF-16 code units (low byte first) back to text; stops at a bad pair.
QString HexParaTexto(const QByteArray& Hex);
QString HexParaTexto(const QString& Hex);
QString HexParaTexto(const char* Hex);

}  // namespace zepra
