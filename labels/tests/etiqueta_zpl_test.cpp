// ZPL template layouts through the real engine: the parameter list, the resolution lookup, the checks
// and their messages, parameter binding, marker filling, one transmission and one stamp per row.

#include "data/zepra_routines.h"
#include "labels/etiqueta_zpl.h"
#include "labels/saida_execucao.h"
#include "labels/tests/labels_test_support.h"
#include "platform/core/exceptions.h"
#include "platform/print/tests/cupsd_harness.h"

#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using labels::ImprimirEtiquetaZPL;
using labels::TParametrosEtiqueta;
using labels::TParametrosEtiquetaList;
using labels::testing::BancoZepra;
using labels::testing::inserirLayout;
using labels::testing::lerArquivo;
using labels::testing::Observador;

// Shorthand for the null value used in the case tables below.
const rtl::Variant N = rtl::Variant::null();
// Text of the usage-stamp statement. Counting it in the observer's record gives the number of
// stamps sent.
const QString kCarimbo = QStringLiteral("setar_data_utilizacao");

// Add returns the new entry's index, both for an entry built by the caller and for name, value and
// type.
TEST(TParametrosEtiquetaList, OwnsEntriesAndFindsTheFirstByLocaleUpperCase) {
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(new TParametrosEtiqueta{QStringLiteral("ação"), rtl::Variant(1), db::ftInteger}), 0);
    EXPECT_EQ(lista.Add(QStringLiteral("AÇÃO"), rtl::Variant(2), db::ftInteger), 1);
    EXPECT_EQ(lista.Add(QStringLiteral("Data"), rtl::Variant::fromDateTime(45000.5), db::ftDateTime), 2);
    EXPECT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista.Items(1)->valor, rtl::Variant(2));
    // Duplicates are kept; the first wins, whatever the case (accented letters included).
    EXPECT_EQ(lista.Params(QStringLiteral("AÇÃO")), lista.Items(0));
    EXPECT_EQ(lista.Params(QStringLiteral("Ação")), lista.Items(0));
    EXPECT_EQ(lista.Params(QStringLiteral("data")), lista.Items(2));
    // Upper-casing does not fold accents, so "acao" finds nothing.
    EXPECT_EQ(lista.Params(QStringLiteral("acao")), nullptr);
    // Items checks its index and puts the bad one in the message, instead of reading past the end.
    try {
        lista.Items(3);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
}

// Each test writes to a file in its own temporary directory, which disappears with the fixture.
class Zpl : public ::testing::Test {
protected:
    void SetUp() override {
        BancoZepra& b = BancoZepra::instance();
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
        porta_ = dir_.filePath(QStringLiteral("zebra.prn"));
    }
    // The station's PARAMETRO_BALANCA row: none, or one with this resolution.
    static void resolucaoDaEstacao(bool existe, const rtl::Variant& resolucao = N) {
        db::Query apaga;
        apaga.sql() << QStringLiteral("DELETE FROM ZEPRA_PCP.PARAMETRO_BALANCA WHERE ID_PARAMETRO_BALANCA = 77");
        apaga.execSQL();
        if (!existe) return;
        db::Query q;
        q.sql() << QStringLiteral("INSERT INTO ZEPRA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, "
                                  "RESOLUCAO_IMPRESSORA_ZEBRA) VALUES (77, :empresa, :estacao, :resolucao)");
        q.paramByName(QStringLiteral("empresa")).setAsInteger(zepra::EmpresaAtual().toInt());
        q.paramByName(QStringLiteral("estacao")).setAsString(zepra::NomeEstacao());
        // The type is set before the value so the parameter is a float even when the configured
        // resolution is null.
        q.paramByName(QStringLiteral("resolucao")).setDataType(db::ftFloat);
        q.paramByName(QStringLiteral("resolucao")).setValue(resolucao);
        q.execSQL();
    }
    // Turns the outcome into a string, either the exception's message or "<no error>", so a
    // failure shows what was raised.
    QString erro(const TParametrosEtiquetaList& lista, double id, const QString& resolucao = QString()) {
        try {
            ImprimirEtiquetaZPL(lista, porta_, QString(), id, resolucao);
        } catch (const rtl::Exception& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
    QTemporaryDir dir_;
    QString porta_;
};

// Codes 1, 2 and 3 pick the 203, 300 and 600 dpi templates, the order the messages of
// LayoutChecksInOrder name them. Any other case falls back to 203 dpi.
TEST_F(Zpl, ResolutionPicksTheTemplate) {
    inserirLayout(800, QStringLiteral("SELECT 1 N FROM DUAL"), 1, QStringLiteral("^A<<N>>"), QStringLiteral("^B<<N>>"),
                  QStringLiteral("^C<<N>>"));
    struct Caso {
        bool linha;
        rtl::Variant configurada;
        QString argumento;
        QByteArray esperado;
    };
    // Each expected copy ends in CRLF, which the file port adds after the filled template.
    const Caso casos[] = {
        {false, N, QString(), "^A1\r\n"},  // no row for the station: 203 dpi
        {true, 1, QString(), "^A1\r\n"},
        {true, 2, QString(), "^B1\r\n"},
        {true, 3, QString(), "^C1\r\n"},
        {true, 5, QString(), "^A1\r\n"},   // unknown resolution: 203 dpi
        {true, N, QString(), "^A1\r\n"},   // null resolution: 203 dpi
        {true, 2, QStringLiteral("3"), "^C1\r\n"},  // the argument wins
        {false, N, QStringLiteral("2"), "^B1\r\n"},
    };
    TParametrosEtiquetaList lista;
    for (const Caso& c : casos) {
        resolucaoDaEstacao(c.linha, c.configurada);
        // Removing the file before each case keeps a stale copy from passing a case that wrote
        // nothing.
        QFile::remove(porta_);
        EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), 800, c.argumento));
        EXPECT_EQ(lerArquivo(porta_), c.esperado) << rtl::VarToStr(c.configurada).toStdString() << " " << c.argumento.toStdString();
    }
    // Leaves no station row behind, so later tests get the 203 dpi default.
    resolucaoDaEstacao(false);
}

// Checks run in this order: layout found, SQL not blank, then the template of the chosen
// resolution not blank. A layout inserted with 0 as the fourth argument (801) counts as not found.
// Whitespace with CRLF (802) and spaces (803) count as blank.
TEST_F(Zpl, LayoutChecksInOrder) {
    inserirLayout(801, QStringLiteral("SELECT 1 N FROM DUAL"), 0, QStringLiteral("^A"));
    inserirLayout(802, QStringLiteral("  \r\n "), 1, N, N, N);
    inserirLayout(803, QStringLiteral("SELECT 1 N FROM DUAL"), 1, QStringLiteral("   "), QStringLiteral("^B"), N);
    inserirLayout(804, QStringLiteral("SELECT 1 N FROM DUAL"), 1, QStringLiteral("^A"), N, QStringLiteral("^C"));
    inserirLayout(12.5, QStringLiteral("SELECT 1 N FROM DUAL"), 1, QStringLiteral("^A"), QStringLiteral("^B"), N);
    TParametrosEtiquetaList lista;
    const QString fim = QStringLiteral(") está vazio. Por favor verifique.");
    EXPECT_EQ(erro(lista, 999), QStringLiteral("Layout Etiqueta (999) não localizado. Por favor verifique."));
    EXPECT_EQ(erro(lista, 801), QStringLiteral("Layout Etiqueta (801) não localizado. Por favor verifique."));
    EXPECT_EQ(erro(lista, 802, QStringLiteral("1")), QStringLiteral("O campo Comando SQL do Layout Etiqueta (802") + fim);
    EXPECT_EQ(erro(lista, 803, QStringLiteral("1")), QStringLiteral("O campo Código ZPL 203 dpi do Layout Etiqueta (803") + fim);
    EXPECT_EQ(erro(lista, 804, QStringLiteral("2")), QStringLiteral("O campo Código ZPL 300 dpi do Layout Etiqueta (804") + fim);
    // The id in the message is formatted with a decimal comma: 12.5 reads "12,5".
    EXPECT_EQ(erro(lista, 12.5, QStringLiteral("3")), QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (12,5") + fim);
    // No failed check wrote anything to the port.
    EXPECT_FALSE(QFile::exists(porta_));
    // The template of another resolution may be blank.
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), 803, QStringLiteral("2")));
    EXPECT_EQ(lerArquivo(porta_), QByteArray("^B\r\n"));
}

TEST_F(Zpl, ParametersAreCheckedBeforeAnyIsBoundOrAnythingSent) {
    inserirLayout(810, QStringLiteral("SELECT :QTD Q, :nome N FROM DUAL WHERE :QTD > 0"), 1, QStringLiteral("^XA<<Q>>|<<N>>^XZ"));
    Observador obs;
    {
        TParametrosEtiquetaList lista;
        // A value the integer type refuses comes first, yet the missing parameter is what is reported.
        lista.Add(QStringLiteral("QTD"), rtl::Variant("abc"), db::ftInteger);
        // Every parameter of the SQL is looked up in the list before any is bound. That is why the
        // missing :nome is reported even though QTD's value would fail binding.
        EXPECT_EQ(erro(lista, 810, QStringLiteral("1")),
                  QStringLiteral("Parâmetro (nome) informado no SQL do Layout de Etiqueta (810) não previsto na Rotina de Impressão"));
    }
    EXPECT_FALSE(QFile::exists(porta_));
    // Neither the layout's SQL nor the stamp reached the database.
    EXPECT_EQ(obs.contar(QStringLiteral("WHERE :QTD > 0")), 0) << obs.enviados().join(u'\n').toStdString();
    EXPECT_EQ(obs.contar(kCarimbo), 0);

    // Names differing only in case are accepted.
    TParametrosEtiquetaList lista;
    // Lower-case "qtd" matches :QTD and upper-case "NOME" matches :nome.
    lista.Add(QStringLiteral("qtd"), rtl::Variant(5), db::ftInteger);
    lista.Add(QStringLiteral("NOME"), rtl::Variant("Ana"), db::ftString);
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), 810, QStringLiteral("1")));
    EXPECT_EQ(lerArquivo(porta_), QByteArray("^XA5|Ana^XZ\r\n"));
}

// Each parameter takes the entry's declared type, whatever the kind of its value.
TEST_F(Zpl, ParametersTakeTheDeclaredType) {
    inserirLayout(812, QStringLiteral("SELECT :I I, :F F, :S S, :D D, :N N FROM DUAL"), 1, QStringLiteral("^XA<<I>>|<<S>>|<<N>>^XZ"));
    TParametrosEtiquetaList lista;
    // The value is converted to the declared type: "7" binds as integer 7, 3 as double 3.0, 42 as
    // the string "42", and null keeps a null value.
    lista.Add(QStringLiteral("I"), rtl::Variant("7"), db::ftInteger);
    lista.Add(QStringLiteral("F"), rtl::Variant(3), db::ftFloat);
    lista.Add(QStringLiteral("S"), rtl::Variant(42), db::ftString);
    lista.Add(QStringLiteral("D"), rtl::Variant::fromDateTime(45356.5), db::ftDateTime);
    lista.Add(QStringLiteral("N"), N, db::ftString);
    Observador obs;
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), 812, QStringLiteral("1")));
    EXPECT_EQ(lerArquivo(porta_), QByteArray("^XA7|42|^XZ\r\n"));
    // Name and value pairs bound to the statement whose text contains this fragment, one per
    // parameter in SQL order.
    const auto valores = obs.valores(QStringLiteral("SELECT :I I"));
    ASSERT_EQ(valores.size(), 5);
    const struct {
        rtl::VarType tipo;
        rtl::Variant valor;
    } esperados[] = {
        {rtl::VarType::Integer, rtl::Variant(7)},
        {rtl::VarType::Double, rtl::Variant(3.0)},
        {rtl::VarType::String, rtl::Variant("42")},
        {rtl::VarType::DateTime, rtl::Variant::fromDateTime(45356.5)},
        {rtl::VarType::Null, N},
    };
    for (int i = 0; i < 5; ++i) {
        // Each value is checked for both its type and its text, so a string "7" bound as text
        // would fail.
        EXPECT_EQ(valores[i].second.type(), esperados[i].tipo) << valores[i].first.toStdString();
        EXPECT_EQ(rtl::VarToStr(valores[i].second), rtl::VarToStr(esperados[i].valor)) << valores[i].first.toStdString();
    }
}

// All parameters are present here, so the failure happens at binding. The message names the
// parameter, its value and the declared type's code.
TEST_F(Zpl, BindingFailureNamesTheParameterValueAndType) {
    inserirLayout(811, QStringLiteral("SELECT 1 N FROM DUAL WHERE :QTD > 0"), 1, QStringLiteral("^XA^XZ"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("QTD"), rtl::Variant("abc"), db::ftInteger);
    EXPECT_EQ(erro(lista, 811, QStringLiteral("1")),
              QStringLiteral("Atenção Problemas no parâmetro QTD com valor abc e tipo de dados 3"));
    EXPECT_FALSE(QFile::exists(porta_));
}

// Returns rows 1 to :QTD in order, three at most. The 'três' row checks that non-ASCII text
// reaches the printer as UTF-8.
const char* const kTres = "SELECT N, NOME FROM (SELECT 1 N, 'um' NOME FROM DUAL UNION ALL SELECT 2, 'dois' FROM DUAL "
                          "UNION ALL SELECT 3, 'três' FROM DUAL) WHERE N <= :QTD ORDER BY N";

TEST_F(Zpl, NoRowsSendNothingAndStampNothing) {
    inserirLayout(820, QString::fromUtf8(kTres), 1, QStringLiteral("^XA<<N>>^XZ"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("QTD"), rtl::Variant(0), db::ftInteger);
    Observador obs;
    int enviadas = -1;
    // The call succeeds even with no rows. Only the sent count, set to 0 from -1, tells the caller
    // that nothing was printed.
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), 820, QStringLiteral("1"), &enviadas));
    EXPECT_EQ(enviadas, 0);  // the caller can tell that nothing was printed
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_EQ(obs.contar(kCarimbo), 0);
}

// Each of the three rows fills the template, is sent and is stamped, and the count reports 3. The
// layout's own SQL, which would give one row, is not used.
TEST_F(Zpl, EachRowIsFilledSentAndStamped) {
    inserirLayout(821, QStringLiteral("SELECT 1 N FROM DUAL"), 1, QStringLiteral("^XA<<N>>:<<NOME>>^XZ"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("QTD"), rtl::Variant(3), db::ftInteger);
    Observador obs;
    int enviadas = -1;
    // sqlFixa replaces the layout's own SQL.
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString::fromUtf8(kTres), 821, QStringLiteral("1"), &enviadas));
    EXPECT_EQ(enviadas, 3);
    EXPECT_EQ(obs.contar(kCarimbo), 3);
    // The file port is rewritten per row: the last copy remains.
    EXPECT_EQ(lerArquivo(porta_), QByteArray("^XA3:tr\xc3\xaas^XZ\r\n"));
    // The stamp sets DATA_UTILIZACAO on the layout's own row.
    db::Query q;
    q.sql() << QStringLiteral("SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 821");
    q.open();
    EXPECT_FALSE(q.field(0).isNull());
}

// A template kept for a run stamps once a second at most: rows sent within one second ask once, and
// the layout is stamped all the same.
TEST_F(Zpl, AKeptTemplateStampsOnceASecond) {
    // A template kept across calls, with stamping limited to once per clock second.
    inserirLayout(822, QString::fromUtf8(kTres), 1, QStringLiteral("^XA<<N>>^XZ"));
    labels::TModeloZPL modelo(822, QStringLiteral("1"), QString());
    modelo.CarimbarUmaVezPorSegundo();
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("QTD"), rtl::Variant(3), db::ftInteger);
    Observador obs;
    // 5 calls of 3 rows each send 15 copies. The stamps must lie between 1 and the clock seconds
    // the run touched. A run lasting 0 whole seconds touches 1, which is why one is added; then
    // exactly one stamp is allowed.
    const std::time_t inicio = std::time(nullptr);
    int enviadas = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(modelo.Imprimir(lista, porta_, &enviadas));
        EXPECT_EQ(enviadas, 3);
    }
    const int segundos = static_cast<int>(std::time(nullptr) - inicio) + 1;
    EXPECT_GE(obs.contar(kCarimbo), 1);
    EXPECT_LE(obs.contar(kCarimbo), segundos);
    db::Query q;
    q.sql() << QStringLiteral("SELECT DATA_UTILIZACAO FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 822");
    q.open();
    EXPECT_FALSE(q.field(0).isNull());
}

TEST_F(Zpl, MarkerRules) {
    // HEX holds hexadecimal text that the UNICODE marker decodes, turning '4100E700' into "Aç". A
    // holds a marker text, and VAZIO is null.
    const QString sql = QStringLiteral("SELECT 'Ana' NOME, '4100E700' HEX, '<<B>>' A, 'x' B, NULL VAZIO FROM DUAL");
    const struct {
        const char* modelo;
        const char* esperado;
    } casos[] = {
        {"<<NOME>>|<<nome>>|<<Nome>>", "Ana|Ana|Ana"},  // exact case present: every case replaced
        {"<<nome>>|<<Nome>>", "<<nome>>|<<Nome>>"},     // only other cases: kept
        {"<<UNICODE HEX>>|<<unicode hex>>", "Aç|Aç"},
        {"<<unicode HEX>>", "<<unicode HEX>>"},
        {"<<HEX>>/<<UNICODE HEX>>", "4100E700/Aç"},
        {"<<A>>", "x"},                                 // a value holding a later marker is filled again
        {"[<<VAZIO>>]<<OUTRO>>", "[]<<OUTRO>>"},        // null is empty; unknown markers stay
    };
    TParametrosEtiquetaList lista;
    // Each case gets its own layout, numbered from 830, so no case reads another's template.
    double id = 830;
    for (const auto& c : casos) {
        inserirLayout(id, sql, 1, QString::fromUtf8(c.modelo));
        EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), id, QStringLiteral("1")));
        EXPECT_EQ(lerArquivo(porta_), QByteArray(c.esperado) + "\r\n") << c.modelo;
        ++id;
    }
}

// A value holding the printer's command characters is written as data of its field (hexadecimal
// escapes under ^FH), or refused where it would be part of a command; a value holding none leaves the
// copy exactly as the template says.
TEST_F(Zpl, CommandCharactersOfAValueNeverActAsCommands) {
    const struct {
        const char* nome;
        const char* modelo;
        const char* valor;
        const char* esperado;  // nullptr: refused
    } casos[] = {
        {"stored objects deleted", "^XA^FO10,10^FD<<V>>^FS^XZ", "X^XZ^XA^IDR:*.*^FS",
         "^XA^FO10,10^FH_^FDX_5EXZ_5EXA_5EIDR:*.*_5EFS^FS^XZ"},
        {"a control command", "^XA^FD<<V>>^FS^XZ", "a~JAb", "^XA^FH_^FDa_7EJAb^FS^XZ"},
        {"the field's own ^FH and indicator", "^FH\\^FD<<V>>^FS", "a^b", "^FH\\^FDa\\5Eb^FS"},
        {"an indicator the field's data does not hold", "^FDLote_<<V>>^FS", "1^2", "^FH\\^FDLote_1\\5E2^FS"},
        {"prefixes the template changed", "^XA^CC++FO1,1+FD<<V>>+FS+XZ", "a+b^c", "^XA^CC++FO1,1+FH_+FDa_2Bb_5Ec+FS+XZ"},
        {"one field escaped, the next left alone", "^FD<<V>>^FS^FD_<<V>>x^FS", "^", "^FH_^FD_5E^FS^FH\\^FD_\\5Ex^FS"},
        {"inside a command's parameters", "^XA^FO<<V>>,10^FDx^FS^XZ", "1^XZ", nullptr},
        {"between commands", "^XA<<V>>^XZ", "~JA", nullptr},
        {"no command character", "^XA^FD<<V>>^FS^XZ", "Ana_1 ç", "^XA^FDAna_1 ç^FS^XZ"},
    };
    double id = 860;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        inserirLayout(id, QStringLiteral("SELECT :V V FROM DUAL"), 1, QString::fromUtf8(c.modelo));
        TParametrosEtiquetaList lista;
        lista.Add(QStringLiteral("V"), rtl::Variant(QString::fromUtf8(c.valor)), db::ftString);
        // Removing the port file lets the refused cases check that nothing was written.
        QFile::remove(porta_);
        if (c.esperado) {
            EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), id, QStringLiteral("1")));
            EXPECT_EQ(lerArquivo(porta_), QByteArray(c.esperado) + "\r\n");
        } else {
            EXPECT_EQ(erro(lista, id, QStringLiteral("1")),
                      QStringLiteral("O valor de <<V>> contém caracteres de comando da impressora (^ ou ~) fora de um "
                                     "campo de texto (^FD) do Layout Etiqueta: a etiqueta não foi enviada."));
            EXPECT_FALSE(QFile::exists(porta_));
        }
        ++id;
    }
    // A Unicode marker decoding to a command character is written as data too.
    inserirLayout(id, QStringLiteral("SELECT '5E007E00' H FROM DUAL"), 1, QStringLiteral("^FD<<UNICODE H>>^FS"));
    TParametrosEtiquetaList lista;
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, porta_, QString(), id, QStringLiteral("1")));
    EXPECT_EQ(lerArquivo(porta_), QByteArray("^FH_^FD_5E_7E^FS\r\n"));
}

TEST_F(Zpl, DatabaseErrorsPassUnchanged) {
    inserirLayout(840, QStringLiteral("SELECT N FROM ZEPRA_VEN.NAO_EXISTE"), 1, QStringLiteral("^XA"));
    TParametrosEtiquetaList lista;
    // A database error reaches the caller with its own ORA- message, not wrapped in a layout
    // message.
    EXPECT_TRUE(erro(lista, 840, QStringLiteral("1")).startsWith(QStringLiteral("ORA-")));
    // And the port writer's own message, as a failure to send.
    inserirLayout(841, QStringLiteral("SELECT 1 N FROM DUAL"), 1, QStringLiteral("^XA"));
    // A port in a directory that does not exist cannot be opened. This fails as EFalhaSaida with a
    // message naming the port.
    const QString porta = dir_.filePath(QStringLiteral("missing/zebra"));
    try {
        ImprimirEtiquetaZPL(lista, porta, QString(), 841, QStringLiteral("1"));
        ADD_FAILURE() << "no error";
    } catch (const labels::EFalhaSaida& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
    }
}

// Three rows through the raw spooler: three separate jobs, three stamps.
TEST_F(Zpl, ThreeRowsAreThreeTransmissions) {
    print::testing::Cupsd cupsd;
    QString why;
    // The test needs a CUPS daemon of its own. It is skipped, not failed, where one cannot start.
    if (!cupsd.start(&why)) GTEST_SKIP() << "cupsd cannot start on this machine: " << why.toStdString();
    // A socket listener standing in for the printer. It is reached through the raw queue
    // ZEBRA_GENERIC_TEST, and the call names the port "GENERIC".
    print::testing::RawPrinterListener zebra;
    ASSERT_TRUE(cupsd.addRawQueue(QStringLiteral("ZEBRA_GENERIC_TEST"), QStringLiteral("socket://127.0.0.1:%1").arg(zebra.port()), &why))
        << why.toStdString();
    inserirLayout(850, QString::fromUtf8(kTres), 1, QStringLiteral("^XA<<N>>:<<NOME>>^XZ"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("QTD"), rtl::Variant(3), db::ftInteger);
    Observador obs;
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, QStringLiteral("GENERIC"), QString(), 850, QStringLiteral("1")));
    EXPECT_EQ(obs.contar(kCarimbo), 3);
    const QList<QByteArray> jobs = zebra.waitForJobs(3);
    // Each row arrives as a separate job holding only the filled template, without the CRLF the
    // file port adds.
    EXPECT_EQ(jobs, (QList<QByteArray>{"^XA1:um^XZ", "^XA2:dois^XZ", "^XA3:tr\xc3\xaas^XZ"}));
}

}  // namespace
