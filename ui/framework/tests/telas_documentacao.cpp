// For the documentation's screenshots (docs/screenshots/make.sh), not a test: the framework's
// screens the demo host cannot open on its own, each reached by a real failure on the demo data.
//   erro.png                 the error dialog for a company code that is not a number
//   contabilidade.png        the accounting inconsistency form, as the error handler opens it when
//                            company 3 fails its online accounting check
//   relatorio_contabil.pdf   that form's printed report
//
//   zepra-telas-documentacao FOLDER      (on a display: DISPLAY=:N, or -platform offscreen)

#include "platform/app/application.h"
#include "platform/db/db.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "ui/framework/U_Erro.h"
#include "ui/framework/U_ProcessarContabilizacaoInconsistencia.h"
#include "ui/framework/idioma.h"
#include "ui/framework/library_objects.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

void executar(const QString& sql) {
    db::Query q;
    q.setSql({sql});
    q.execSQL();
}

// Runs `falha`, hands its exception to the error handler and, once the window `janela` returns is on
// the screen and drawn, saves its picture and runs `depois` (which closes it).
bool fotografar(const std::function<void()>& falha, const std::function<QWidget*()>& janela, const QString& arquivo,
                const std::function<void(QWidget*)>& depois) {
    bool salvo = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        QWidget* w = janela();
        if (!w || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) {
            return;
        }
        vigia.stop();
        QTimer::singleShot(500, w, [&, w] {
            const QRect area = w->frameGeometry();
            QPixmap foto = w->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            if (foto.isNull()) foto = w->grab();
            salvo = foto.save(arquivo, "PNG");
            depois(w);
        });
    });
    vigia.start(50);
    try {
        falha();
        std::fprintf(stderr, "zepra-telas-documentacao: nothing failed for %s\n", qPrintable(arquivo));
    } catch (const std::exception& e) {
        ui::F_Erro->Translate(e);
    }
    return salvo;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: zepra-telas-documentacao FOLDER\n", stderr);
        return 2;
    }
    const QDir saida(args[1]);

    QTemporaryDir pasta;
    const QString banco = pasta.filePath(QStringLiteral("demo.db"));
    {
        oracle::OpenOptions options;
        options.create = true;
        auto conexao = oracle::Connection::open(QFile::encodeName(banco).toStdString(), options);
        schema::installSchema(*conexao, "Documentacao1");
        schema::installDemo(*conexao);
    }
    db::Database dados(QStringLiteral("Data_Base"));
    dados.params() << QStringLiteral("SERVER NAME=") + banco;
    dados.open();
    executar(QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(3); END;"));

    app::Application aplicacao;
    ui::SelecionarIdioma(1);
    ui::TF_Erro erro;
    ui::F_Erro = &erro;

    bool ok = fotografar(
        [] { executar(QStringLiteral("SELECT 1 FROM ZEPRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 'abc'")); },
        [&erro]() -> QWidget* { return &erro; }, saida.filePath(QStringLiteral("erro.png")),
        [&erro](QWidget*) { erro.SpeedButton1Click(); });

    const QString relatorio = saida.filePath(QStringLiteral("relatorio_contabil.pdf"));
    bool impresso = false;
    ok = fotografar(
             [] {
                 executar(QStringLiteral(
                     "BEGIN ZEPRA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO(3); END;"));
             },
             []() -> QWidget* { return ui::F_ProcessarContabilizacaoInconsistencia.data(); },
             saida.filePath(QStringLiteral("contabilidade.png")),
             [&](QWidget* w) {
                 auto* form = static_cast<ui::TF_ProcessarContabilizacaoInconsistencia*>(w);
                 QPrinter impressora(QPrinter::HighResolution);
                 impressora.setOutputFormat(QPrinter::PdfFormat);
                 impressora.setOutputFileName(relatorio);
                 impresso = form->imprimir(impressora) > 0;
                 form->close();
             }) &&
         impresso && ok;
    ui::F_Erro = nullptr;
    if (!ok) {
        std::fprintf(stderr, "zepra-telas-documentacao: the pictures were not all written to %s\n",
                     qPrintable(saida.path()));
        return 1;
    }
    return 0;
}
