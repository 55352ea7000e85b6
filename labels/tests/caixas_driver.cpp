// A run of production boxes in a process of its own, for the tests that kill it: each box is numbered,
// validated against order 500, registered as a lot entry and printed (template layout 9100) to a file
// port; after each box its number and lot entry go to standard output. No QApplication: the generator
// needs Qt Core only.
//
// labels_caixas_driver DATABASE PORT ITEM BOXES

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/app/fix_critical_section.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>

namespace {

struct Caixas : labels::TGeraEtiquetaTesteira {
    explicit Caixas(const labels::TEtiqueta& e)
        : TGeraEtiquetaTesteira(e, false, [this](const std::function<void()>&) {
              std::fprintf(stderr, "mensagem: %s\n", mensagemSincronizada.toUtf8().constData());
          }) {}
    // The end of a good box: it is numbered, registered and printed.
    void EsperarConfirmaPesagem() override {
        std::printf("caixa %s %.0f\n", etiqueta.numeroCaixa.toUtf8().constData(), etiqueta.idLoteEntradaGerado.toDouble());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: labels_caixas_driver DATABASE PORT ITEM BOXES\n");
        return 2;
    }
    app::CreatePrinterLock();
    db::Database banco(QStringLiteral("Data_Base"));
    banco.params() << QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[1]);

    labels::TEtiqueta e;
    e.qtdEtiquetas = std::atoi(argv[4]);
    e.validaTesteira = true;
    e.OrdemProducaoGenerica = true;
    e.geraLoteEntrada = true;
    e.imprimeTesteira = true;
    e.idLayoutImpressao = 9100;
    e.portaImpressora = QString::fromLocal8Bit(argv[2]);
    e.idTabelaPcp = 500.0;
    e.idItemTabelaPcp = std::atof(argv[3]);
    e.numeroLote = 77;
    e.idParametroLote = 1;
    e.codigoProduto = QStringLiteral("PRD10");
    e.sequencialProduto = 10;
    e.unidadeMedidaProduto = QStringLiteral("KG");
    e.idLinhaProducao = 1;
    e.qtdPC = 4;
    e.pesoLiquido = 18.35L;
    e.tara = 0.75L;
    e.dataProducao = std::trunc(rtl::Now());
    e.dataImpressa = e.dataProducao;
    e.dataValidade = e.dataProducao + 90;
    e.nomeTerminal = QStringLiteral("CAIXAS");
    e.idRastreioOrigem = rtl::Variant::null();
    Caixas job(e);
    job.start();
    job.waitFor();
    if (job.fatalException()) {
        std::fprintf(stderr, "%s\n", job.fatalExceptionMessage().toUtf8().constData());
        return 1;
    }
    return 0;
}
