/*
 * Provides shared fixtures for the label tests. A global GoogleTest environment writes a settings
 * file into a temp folder and points ZEPRA_SETTINGS at it before any test runs. A singleton built
 * on first use installs the ZEPRA schema into a temp database file and opens it as "Data_Base".
 * The insert helpers bind every value as a named parameter on a fresh query. pastaPortas is only
 * usable between the environment's SetUp and TearDown, because dir_ is null before and deleted
 * after.
 */
#include "labels/tests/labels_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace labels::testing {
namespace {

// Runs before any test reads the settings: ports of this process point into a temp folder.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Held on the heap so TearDown can remove the folder; the static pointer lets the free
        // function pastaPortas reach it.
        dir_ = new QTemporaryDir;
        const QString ini = dir_->filePath(QStringLiteral("etiquetas.ini"));
        // LPT1 and COM1 map to files in the temp folder, and the printer status timeout is 300 ms.
        gravarArquivo(ini, "[ports]\nLPT1=" + QFile::encodeName(dir_->filePath(QStringLiteral("lpt1.fifo"))) +
                               "\nCOM1=" + QFile::encodeName(dir_->filePath(QStringLiteral("com1.txt"))) +
                               "\n[text]\ncode_page=windows-1252\n[printer]\nstatus_timeout_ms=300\n");
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Must be set before the first settings read, which is why this runs as a global
        // environment rather than in a fixture.
        qputenv("ZEPRA_SETTINGS", QFile::encodeName(ini));
    }
    void TearDown() override { delete dir_; }
    static QTemporaryDir* dir_;
};
QTemporaryDir* SettingsEnvironment::dir_ = nullptr;

// Runs at static initialisation; the bool only forces the call. GoogleTest takes ownership of the
// environment.
const bool registered = (::testing::AddGlobalTestEnvironment(new SettingsEnvironment), true);

}  // namespace

QString pastaPortas() { return SettingsEnvironment::dir_->path(); }

}  // namespace labels::testing

#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"

namespace labels::testing {

BancoZepra& BancoZepra::instance() {
    // A function-local static is built once, thread-safely, on the first call, so the schema is
    // installed once per test program.
    static BancoZepra banco;
    return banco;
}

BancoZepra::BancoZepra() {
    path_ = dir_.filePath(QStringLiteral("zepra.db"));
    try {
        oracle::OpenOptions o;
        o.create = true;
        auto c = oracle::Connection::open(path_.toStdString(), o);
        // The schema goes in through a direct engine connection with create set, before the
        // database layer object exists.
        schema::installSchema(*c, "Teste123");
    } catch (const std::exception& e) {
        // On failure ok_ stays false and database_ stays null, so script must only be called after
        // ok() returns true.
        erro_ = QString::fromUtf8(e.what());
        return;
    }
    database_ = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    // The database layer finds the file through this SERVER NAME parameter.
    database_->params() << QStringLiteral("SERVER NAME=") + path_;
    ok_ = true;
}

namespace {

void executar(const QString& sql, const QList<QPair<QString, rtl::Variant>>& valores) {
    db::Query q;
    q.sql() << sql;
    for (const auto& [nome, valor] : valores) {
        db::Param& p = q.paramByName(nome);
        // A null value carries no type, so the parameter is typed as a string before the value is
        // set.
        if (valor.isNull()) p.setDataType(db::ftString);
        p.setValue(valor);
    }
    q.execSQL();
}

}  // namespace

void inserirLayout(double id, const QString& sql, const rtl::Variant& novoLayout, const rtl::Variant& zpl203,
                   const rtl::Variant& zpl300, const rtl::Variant& zpl600) {
    executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT, "
                            "LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI) "
                            "VALUES (:id, 'teste', :sqltexto, 1, :novo, :z203, :z300, :z600)"),
             {{QStringLiteral("id"), id}, {QStringLiteral("sqltexto"), sql}, {QStringLiteral("novo"), novoLayout},
              {QStringLiteral("z203"), zpl203}, {QStringLiteral("z300"), zpl300}, {QStringLiteral("z600"), zpl600}});
}

void inserirRegistro(double id, double idLayout, int ordem, const rtl::Variant& fixo) {
    executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
                            "VALUES (:id, :layout, :ordem, :fixo)"),
             {{QStringLiteral("id"), id}, {QStringLiteral("layout"), idLayout}, {QStringLiteral("ordem"), ordem},
              {QStringLiteral("fixo"), fixo}});
}

void inserirCampo(double id, double idRegistro, int ordem, const rtl::Variant& tipo, const QString& conteudo,
                  const rtl::Variant& formato, const rtl::Variant& tamanho, const rtl::Variant& elimina) {
    executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, "
                            "CONTEUDO, FORMATO, TAMANHO, ELIMINA_ESPACO_VAZIO) "
                            "VALUES (:id, :registro, :ordem, :tipo, :conteudo, :formato, :tamanho, :elimina)"),
             {{QStringLiteral("id"), id}, {QStringLiteral("registro"), idRegistro}, {QStringLiteral("ordem"), ordem},
              {QStringLiteral("tipo"), tipo}, {QStringLiteral("conteudo"), conteudo}, {QStringLiteral("formato"), formato},
              {QStringLiteral("tamanho"), tamanho}, {QStringLiteral("elimina"), elimina}});
}

void BancoZepra::script(const QString& sql) {
    database_->connection()->executeScript(sql.toStdString());
}

}  // namespace labels::testing
