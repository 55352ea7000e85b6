/*
 * Small database and text helpers. Each database function builds its own db::Query, sets one
 * statement and its parameters, then opens or executes it and reads a single field.
 * TBuscaValorCampo keeps one parameterised lookup statement that can be re-run for each key, and
 * BuscaValorCampo uses a temporary instance of it for a single lookup. NomeEstacao chooses between
 * the ClientName environment variable and the host name. HexParaTexto turns hexadecimal text back
 * into UTF-16 text.
 */
#include "data/zepra_routines.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <unistd.h>

namespace zepra {

double DataHoraServidor()
{
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")});
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

rtl::Variant EmpresaAtual()
{
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("select ZEPRA.PKG_ZEPRA.Get_Empresa EMPRESA from dual")});
    q.open();
    return rtl::Variant(q.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

double ProximoSequencial(const QString& Sequence)
{
    // The trimmed name is used both in the statement and in the error message, so " SEQ_X " and
    // "SEQ_X" behave the same.
    const QString name = rtl::Trim(Sequence);
    try {
        db::Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral("SELECT ") + name + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL")});
        q.open();
        return q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const rtl::EDatabaseError& e) {
        // A busy or failing database says so: only a missing sequence (ORA-02289) or a name that is
        // no sequence (ORA-009nn) reads as missing.
        const QString texto = e.message();
        // A database error whose text starts with neither prefix is rethrown unchanged, so its own
        // message reaches the caller.
        if (!texto.startsWith(QStringLiteral("ORA-02289")) && !texto.startsWith(QStringLiteral("ORA-009")))
            throw;
        throw rtl::Exception(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    } catch (const std::exception&) {
        // Any other standard exception raised while querying is reported as the sequence not
        // existing.
        throw rtl::Exception(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

QString NomeEmpresa(double Codigo)
{
    // A zero or negative code returns the "all companies" caption without touching the database.
    if (Codigo <= 0)
        return QStringLiteral("<Todas>");
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("select RAZAO_SOCIAL NOME from ZEPRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(Codigo);
    q.open();
    // Every letter: the name is shown (the report's header) and accents must survive.
    return rtl::AnsiUpperCase(q.fieldByName(QStringLiteral("NOME")).asString());
}

TBuscaValorCampo::TBuscaValorCampo(const QString& Tabela, const QString& Campo, const QString& Chave,
                                   const QString& Condicao)
    : q_(std::make_unique<db::Query>(QStringLiteral("data_base")))
{
    // The key is bound as parameter :1, so the statement text stays the same across Buscar calls.
    // Condicao is wrapped in parentheses so an OR inside it cannot widen the key match. For
    // example, Tabela "t", Campo "c", Chave "k" and Condicao "x = 1" give "SELECT c FROM t WHERE k
    // = :1" followed by "AND (x = 1)".
    QStringList lines{QStringLiteral("SELECT ") + Campo + QStringLiteral(" FROM ") + Tabela +
                      QStringLiteral(" WHERE ") + Chave + QStringLiteral(" = :1")};
    if (!Condicao.isEmpty())
        lines << QStringLiteral("AND (") + Condicao + u')';
    q_->setSql(lines);
}

TBuscaValorCampo::~TBuscaValorCampo() = default;

rtl::Variant TBuscaValorCampo::Buscar(const rtl::Variant& Valor)
{
    // Closing first lets the parameter be rebound and the same statement reopened on every call.
    q_->close();
    q_->paramByName(QStringLiteral("1")).setAsString(rtl::VarToStr(Valor));
    q_->open();
    // Only the first column of the first row is returned. An empty result gives a null Variant
    // rather than an error.
    const rtl::Variant valor = q_->isEmpty() ? rtl::Variant::null() : q_->field(0).value();
    // No read stays open on the connection until the next lookup.
    q_->close();
    return valor;
}

rtl::Variant BuscaValorCampo(const QString& Tabela, const QString& Campo, const QString& Chave,
                             const QString& Condicao, const rtl::Variant& Valor)
{
    // The temporary lookup object is destroyed at the end of the statement, so its query lives
    // only for this one call.
    return TBuscaValorCampo(Tabela, Campo, Chave, Condicao).Buscar(Valor);
}

namespace {

QString computerName()
{
    // A Windows computer name has at most 15 characters and no domain part.
    char buf[256] = {};
    // The buffer starts zeroed and one byte is held back, so even a name cut to fit still ends in
    // a NUL.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(buf);
    const qsizetype dot = name.indexOf(u'.');
    // Everything from the first dot on is dropped and the result is cut to 15 characters. For
    // example, "ws01.corp" becomes "ws01".
    if (dot >= 0)
        name.truncate(dot);
    return name.left(15);
}

}  // namespace

QString NomeEstacao()
{
    const QByteArray raw = qgetenv("ClientName");
    const QString client = QString::fromLocal8Bit(raw);
    const QString trimmed = rtl::Trim(client);
    // The host name is used instead of ClientName when the trimmed value is empty, "Console", "MS
    // Sans Serif" or shorter than 4 characters, or when the text contains '?', U+00FF or a raw
    // 0xFF byte.
    const bool useComputer = trimmed.isEmpty() || trimmed == QStringLiteral("Console") ||
                             trimmed == QStringLiteral("MS Sans Serif") || trimmed.size() < 4 ||
                             client.contains(u'?') || client.contains(QChar(0x00FF)) || raw.contains('\xFF');
    // Every letter, as the database's upper(ESTACAO) that the name is compared with.
    return rtl::AnsiUpperCase(useComputer ? computerName() : client);
}

void RegistraUsoLayout(const QString& DatabaseName, double IdLayout)
{
    db::Query q(DatabaseName);
    q.setSql({QStringLiteral(" begin "),
              QStringLiteral("   zepra_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); "),
              QStringLiteral(" end; ")});
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(IdLayout);
    q.execSQL();
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

QString HexParaTexto(const QByteArray& Hex)
{
    QByteArray bytes;
    // Integer division drops a trailing unpaired hex character.
    const qsizetype pairs = Hex.size() / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        const int hi = hexDigit(Hex[2 * i]);
        const int lo = hexDigit(Hex[2 * i + 1]);
        // Decoding stops at the first pair with a non-hex character; the bytes decoded before it
        // are kept.
        if (hi < 0 || lo < 0)
            break;
        bytes.append(static_cast<char>(hi * 16 + lo));
    }
    QString out;
    // Bytes are paired low byte first into UTF-16 units, and an odd final byte is dropped. For
    // example, "41004200" gives bytes 41 00 42 00, which become "AB".
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8))));
    return out;
}

QString HexParaTexto(const QString& Hex)
{
    // toLatin1 turns characters outside Latin-1 into '?', which hexDigit rejects, so decoding
    // stops there.
    return HexParaTexto(Hex.toLatin1());
}

QString HexParaTexto(const char* Hex)
{
    return HexParaTexto(QByteArray(Hex));
}

}  // namespace zepra
