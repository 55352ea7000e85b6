// Physical-check labels of the supply screen on the demo database: each refusal of the company's
// layout (before any job exists), and a run that hands one generator job per label over, one after
// the other, each drawing its own box number and printing the template layout to the port; a label
// counts once its job has printed it.
#include "features/supply_labels/tests/supply_test_support.h"

#include "platform/app/fix_critical_section.h"
#include "platform/app/thread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>

using namespace supplytest;

namespace {

const QString kVerifique = QStringLiteral(
    "Atenção! Verifique o Layout 3 - Etiqueta Conferência Física Suprimentos informado nos \"Parâmetros de "
    "Materiais -> aba Geral -> Layout Etiqueta Material\", ");

class Conferencia : public SupplyTest {
protected:
    // Company 3 (physical-check layout 3), only "Material" checked, physical-check box checked.
    void prepararTela(const QString& empresa = QStringLiteral("3"), int quantidade = 1, int pecas = 1) {
        delete form;
        abrirFormulario();
        ztest::typeText(form, QStringLiteral("EdEmpresa"), empresa);
        ztest::click(form, QStringLiteral("chNotaEntrada"));
        ztest::click(form, QStringLiteral("chMaterial"));
        ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5001"));
        ztest::click(form, QStringLiteral("cbEtiquetaConferenciaFisica"));
        ASSERT_TRUE(form->cbEtiquetaConferenciaFisica->isChecked());
        form->ed_quantidade->setValue(quantidade);
        form->ed_pecas->setValue(pecas);
    }
    static double proximaCaixa() {
        db::Query q;
        q.sql() << QStringLiteral("SELECT ZEPRA_PCP.SQ_NUMERO_CAIXA.NEXTVAL FROM DUAL");
        q.open();
        return q.field(0).asFloat();
    }
    static bool semTrabalhos() {
        return ztest::waitUntil([] { return app::Thread::activeCount() == 0; }, 20000);
    }
};

struct Recusa {
    const char* nome;
    const char* ajuste;  // statement run on the demo database first ("" for none)
    const char* empresa;
    int pecas;
    QString mensagem;
    bool soInicio = false;  // the message only begins with the text
};

TEST_F(Conferencia, EachLayoutProblemIsRefusedBeforeAnyJob) {
    const QString semParametro = QStringLiteral(" informado nos \"Parâmetros de Materiais -> aba Geral -> Layout "
                                                "Etiqueta Material\", ");
    const Recusa casos[] = {
        {"company without material parameters", "", "77", 1,
         QStringLiteral("Atenção! Verifique o Layout  - ") + semParametro + QStringLiteral("ele não foi encontrado.")},
        {"inactive layout", "UPDATE ZEPRA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 3", "3", 1,
         QStringLiteral("Layout (3 - Etiqueta Conferência Física Suprimentos) encontra-se inativo!!")},
        {"null ATIVO is inactive too", "UPDATE ZEPRA_VEN.LAYOUT_EXP SET ATIVO = NULL WHERE ID_LAYOUT_EXP = 3", "3", 1,
         QStringLiteral("Layout (3 - Etiqueta Conferência Física Suprimentos) encontra-se inativo!!")},
        {":QUANTIDADE at the end of the text",
         "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT ''x'' CODIGO_BARRAS FROM DUAL WHERE 1 = :QUANTIDADE' "
         "WHERE ID_LAYOUT_EXP = 3",
         "3", 1, kVerifique + QStringLiteral("ele não possui o parâmetro \"QUANTIDADE\".")},
        {":quantidade in lower case",
         "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT :quantidade CODIGO_BARRAS FROM DUAL' WHERE ID_LAYOUT_EXP = 3",
         "3", 1, kVerifique + QStringLiteral("ele não possui o parâmetro \"QUANTIDADE\".")},
        {"SQL that does not run",
         "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT :QUANTIDADE CODIGO_BARRAS FROM ZEPRA_MAT.NAO_EXISTE' "
         "WHERE ID_LAYOUT_EXP = 3",
         "3", 1,
         QStringLiteral("O Layout (3 - Etiqueta Conferência Física Suprimentos) encontra-se inválido!\rErro retornado: "
                        "ORA-00942"),
         true},
        {"a parameter no job gives a value",
         "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = SQL || ' AND NVL(:PARAM_X, 0) = 0' WHERE ID_LAYOUT_EXP = 3", "3", 1,
         QStringLiteral("O Layout (3 - Etiqueta Conferência Física Suprimentos) encontra-se inválido!\rErro retornado: "
                        "Parâmetro (PARAM_X) informado no SQL do Layout de Etiqueta (3) não previsto na Rotina de "
                        "Impressão")},
        {"no codigo_barras column",
         "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT :QUANTIDADE QUANTIDADE FROM DUAL' WHERE ID_LAYOUT_EXP = 3",
         "3", 1, kVerifique + QStringLiteral("ele não possui o campo \"codigo_barras\".")},
        {"two pieces without (Q) in the barcode",
         "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT ''(2)0005001'' || :QUANTIDADE codigo_barras FROM DUAL' "
         "WHERE ID_LAYOUT_EXP = 3",
         "3", 2, kVerifique + QStringLiteral("o campo codigo_barras não possui os campos \"(2)\" e \"(Q)\".")},
    };
    // A copy of layout 3 puts it back between the cases.
    script(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT) "
                          "SELECT 1003, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 3"));
    for (const Recusa& c : casos) {
        SCOPED_TRACE(c.nome);
        script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = (SELECT SQL FROM ZEPRA_VEN.LAYOUT_EXP WHERE "
                              "ID_LAYOUT_EXP = 1003), ATIVO = 1 WHERE ID_LAYOUT_EXP = 3"));
        if (*c.ajuste) script(QString::fromUtf8(c.ajuste));
        prepararTela(QString::fromUtf8(c.empresa), 3, c.pecas);
        const double antes = proximaCaixa();
        const QStringList vistos = executar({QMessageBox::Ok});
        ASSERT_EQ(vistos.size(), 1);
        if (c.soInicio)
            EXPECT_TRUE(vistos[0].startsWith(c.mensagem)) << vistos[0].toStdString();
        else
            EXPECT_EQ(vistos[0], c.mensagem);
        EXPECT_TRUE(semTrabalhos());
        // No job was created: no box number was drawn and the counters did not move.
        EXPECT_EQ(proximaCaixa(), antes + 1);
        EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas: 0"));
    }
}

// One piece needs no piece marks in the barcode: the checks go on to the quantity, which 0 fails.
TEST_F(Conferencia, OnePieceNeedsNoPieceMarksAndQuantityZeroIsRefused) {
    script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT ''0005001'' || :QUANTIDADE codigo_barras "
                          "FROM DUAL' WHERE ID_LAYOUT_EXP = 3"));
    prepararTela(QStringLiteral("3"), 0, 1);
    const double antes = proximaCaixa();
    EXPECT_EQ(executar({QMessageBox::Ok}), QStringList{QStringLiteral("Quantidade etiquetas inválida !")});
    EXPECT_TRUE(semTrabalhos());
    EXPECT_EQ(proximaCaixa(), antes + 1);
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas: 0"));
}

TEST_F(Conferencia, RunHandsOneJobPerLabelOverAndCountsWhatPrinted) {
    prepararTela(QStringLiteral("3"), 3, 2);
    FifoLeitor fifo(work.filePath(QStringLiteral("conferencia.fifo")));
    porta(QStringLiteral("  ") + fifo.caminho() + QStringLiteral(" "));
    const double antes = proximaCaixa();
    EXPECT_TRUE(executar().isEmpty());
    EXPECT_TRUE(confirmacao.startsWith(QStringLiteral("Confirma a emissão de etiquetas?\r\rQuantidade: 3 etiquetas de "
                                                      "conferência física\rMaterial: 5001 - Caixa de papelão "
                                                      "ondulado 60x40\rPorta: ")))
        << confirmacao.toStdString();
    EXPECT_EQ(form->Gauge1->maximum(), 3);
    EXPECT_EQ(form->Gauge1->value(), 3);
    EXPECT_EQ(form->BarEtiquetasPanel0->text(), QStringLiteral("Quantidade de Etiquetas à Imprimir: 0"));
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 3"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));
    EXPECT_TRUE(form->b_executa->isEnabled());
    EXPECT_FALSE(form->B_Cancela->isEnabled());
    ASSERT_TRUE(semTrabalhos());
    // Three box numbers were drawn, one per job.
    EXPECT_EQ(proximaCaixa(), antes + 4);
    const QByteArray saida = fifo.dados();
    EXPECT_EQ(saida.count("^XZ"), 3) << saida.toStdString();
    EXPECT_EQ(saida.count("^FD(2)00005001(Q)2^FS"), 3) << saida.toStdString();
    EXPECT_EQ(saida.count("^FDQuantidade: 2^FS"), 3);
}

// The jobs take the printer lock: while another holder keeps it, the first job waits and nothing is
// counted (a job handed over is no label printed); once it is free the labels print one job after
// the other and count as they do.
TEST_F(Conferencia, JobsWaitForThePrinterLockAndCountOnceTheyPrinted) {
    app::CreatePrinterLock();
    prepararTela(QStringLiteral("3"), 2, 1);
    FifoLeitor fifo(work.filePath(QStringLiteral("trava.fifo")));
    porta(fifo.caminho());
    const double antes = proximaCaixa();
    struct Trava {
        Trava() { app::PrinterLock()->Enter(); }
        ~Trava() { liberar(); }
        void liberar() {
            if (preso) app::PrinterLock()->Leave();
            preso = false;
        }
        bool preso = true;
    } trava;
    ztest::answerMessageBox(QMessageBox::Yes);
    ztest::click(form, QStringLiteral("b_executa"));
    // A second is plenty for a job that did not wait to print its label.
    EXPECT_FALSE(ztest::waitUntil([&] { return !fifo.dados().isEmpty(); }, 1000));
    EXPECT_EQ(app::Thread::activeCount(), 1);  // one job at a time
    EXPECT_EQ(proximaCaixa(), antes + 1);
    EXPECT_EQ(form->Gauge1->value(), 0);
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 0"));
    EXPECT_TRUE(form->emExecucao());
    EXPECT_TRUE(form->B_Cancela->isEnabled());
    trava.liberar();
    ASSERT_TRUE(ztest::waitUntil([&] { return !form->emExecucao(); }, 20000));
    ASSERT_TRUE(semTrabalhos());
    EXPECT_EQ(proximaCaixa(), antes + 4);
    EXPECT_EQ(fifo.dados().count("^XZ"), 2);
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 2"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));
}

}  // namespace
