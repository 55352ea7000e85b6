// The supply screen's preview ("Visualizar", F6) and dry run ("Salvar em pasta..."): the labels the
// selection would print, built by the printing path, saved byte for byte, with nothing changed in
// the database.
#include "features/supply_labels/tests/supply_test_support.h"

#include "features/supply_labels/U_VisualizaEtiquetas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace supplytest;
using supply::TF_VisualizaEtiquetas;

namespace {

// Every row of the tables a preview could touch, as text: what must stay as it was.
QString estadoDoBanco() {
    QString estado;
    for (const char* sql : {"SELECT * FROM ZEPRA_VEN.LAYOUT_EXP ORDER BY ID_LAYOUT_EXP",
                            "SELECT * FROM ZEPRA_MAT.PARAMETRO_MATERIAIS ORDER BY CODIGO_EMPRESA",
                            "SELECT * FROM ZEPRA_MAT.NOTA_ENTRADA ORDER BY SEQUENCIAL_NOTA_ENTRADA"}) {
        db::Query q;
        q.sql() << QString::fromLatin1(sql);
        q.open();
        for (; !q.eof(); q.next()) {
            for (int i = 0; i < q.fieldCount(); ++i) estado += q.field(i).asString() + QLatin1Char('\t');
            estado += QLatin1Char('\n');
        }
    }
    return estado;
}

// The files of a folder, in name order, joined.
QByteArray juntarArquivos(const QString& pasta, QStringList* nomes = nullptr) {
    QByteArray tudo;
    const QDir dir(pasta);
    const QStringList lista = dir.entryList(QDir::Files, QDir::Name);
    if (nomes) *nomes = lista;
    for (const QString& nome : lista) tudo += lerArquivo(dir.filePath(nome));
    return tudo;
}

// Answers OK to the message boxes that open until stopped (the end of a save, whether or not a
// progress dialog showed first); keeps their texts.
class RespostaOk {
public:
    RespostaOk() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            textos << box->text();
            box->button(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Yes)->click();
        });
        timer_.start();
    }
    QStringList textos;

private:
    QTimer timer_;
};

class Previa : public SupplyTest {
protected:
    // Opens the preview with `abrir` and runs `passo` on it; the preview is closed afterwards.
    void naPrevia(const std::function<void()>& abrir, const std::function<void(TF_VisualizaEtiquetas*)>& passo) {
        bool visto = false;
        ztest::whenModalShown([&](QWidget* w) {
            auto* previa = qobject_cast<TF_VisualizaEtiquetas*>(w);
            if (!previa) {
                ADD_FAILURE() << "not the preview: " << w->metaObject()->className();
                w->close();
                return;
            }
            visto = true;
            passo(previa);
            previa->close();
        });
        abrir();
        EXPECT_TRUE(ztest::waitUntil([&] { return visto; }));
        ztest::cancelArmed();
    }
    void clicarVisualizar() { ztest::click(form, QStringLiteral("b_visualiza")); }
};

}  // namespace

// Invoice 1001 with quantity 0 prints 10 template labels over three materials: the preview pages
// through them, draws each, and its saved files are the bytes the run then sends to a FIFO.
TEST_F(Previa, TemplateLabelsArePagedDrawnAndSavedAsTheRunSendsThem) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    QCoreApplication::processEvents();
    form->ed_quantidade->setValue(0);
    FifoLeitor fifo(work.filePath(QStringLiteral("porta.fifo")));
    porta(fifo.caminho());
    const QString antes = estadoDoBanco();
    const QString pasta = work.filePath(QStringLiteral("previa"));
    ASSERT_TRUE(QDir().mkpath(pasta));

    naPrevia([&] { clicarVisualizar(); }, [&](TF_VisualizaEtiquetas* p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Visualizar Etiquetas"));
        EXPECT_EQ(p->lblPagina->text(), QStringLiteral("Etiqueta 1 de 10 - Material 5001"));
        EXPECT_FALSE(p->B_Anterior->isEnabled());
        auto* imagem = ztest::find<QLabel>(p, QStringLiteral("imgEtiqueta1"));
        ASSERT_NE(imagem, nullptr);
        // 8 dots/mm: the template's ^PW800 is 800 dots wide.
        EXPECT_EQ(imagem->pixmap().width(), 800);
        const QImage img = imagem->pixmap().toImage();
        int pretos = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) pretos += qGray(img.pixel(x, y)) < 128;
        }
        EXPECT_GT(pretos, 1000);  // text and a barcode were drawn
        QTest::keyClick(p, Qt::Key_PageDown);
        EXPECT_EQ(p->lblPagina->text(), QStringLiteral("Etiqueta 2 de 10 - Material 5001"));
        QTest::keyClick(p, Qt::Key_End);
        EXPECT_EQ(p->lblPagina->text(), QStringLiteral("Etiqueta 10 de 10 - Material 5009"));
        EXPECT_FALSE(p->B_Proxima->isEnabled());
        ztest::click(p, QStringLiteral("B_Anterior"));
        EXPECT_EQ(p->lblPagina->text(), QStringLiteral("Etiqueta 9 de 10 - Material 5009"));
        ztest::click(p, QStringLiteral("B_Primeira"));
        EXPECT_EQ(p->pagina(), 1);
        RespostaOk ok;
        EXPECT_TRUE(p->salvarEm(pasta));
        ASSERT_EQ(ok.textos.size(), 1);
        EXPECT_EQ(ok.textos[0], QStringLiteral("10 arquivo(s) gravado(s) em \"") + pasta + QStringLiteral("\"."));
    });
    EXPECT_EQ(estadoDoBanco(), antes);
    EXPECT_EQ(form->worker(), nullptr);
    EXPECT_TRUE(fifo.dados().isEmpty());

    QStringList nomes;
    const QByteArray salvos = juntarArquivos(pasta, &nomes);
    ASSERT_EQ(nomes.size(), 10);
    EXPECT_EQ(nomes.first(), QStringLiteral("etiqueta-01.zpl"));
    EXPECT_EQ(nomes.last(), QStringLiteral("etiqueta-10.zpl"));
    EXPECT_TRUE(executar().isEmpty());
    EXPECT_EQ(salvos, fifo.dados());
    EXPECT_EQ(salvos.count("^FDMaterial: 5002 "), 2);
}

// Company 2's field layout: the lines in a fixed-pitch font, saved in the code page with CR LF as
// the port file receives them; F6 opens the preview too.
TEST_F(Previa, FieldLayoutLinesAreShownInAFixedFontAndSavedAsThePortGetsThem) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdEmpresa"), QStringLiteral("2"));
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5002"));
    QTest::keyClick(form->EdMaterial, Qt::Key_Tab);
    QCoreApplication::processEvents();
    form->ed_quantidade->setValue(2);
    porta(work.filePath(QStringLiteral("campos.txt")));
    const QString pasta = work.filePath(QStringLiteral("previa"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    naPrevia([&] { QTest::keyClick(form, Qt::Key_F6); }, [&](TF_VisualizaEtiquetas* p) {
        EXPECT_EQ(p->lblPagina->text(), QStringLiteral("Etiqueta 1 de 2 - Material 5002"));
        auto* texto = ztest::find<QPlainTextEdit>(p, QStringLiteral("mmEtiqueta1"));
        ASSERT_NE(texto, nullptr);
        EXPECT_TRUE(QFontInfo(texto->font()).fixedPitch());
        EXPECT_TRUE(texto->toPlainText().startsWith(QStringLiteral("MATERIAL   005002Saco plástico para vácuo 30x40\n")))
            << texto->toPlainText().toStdString();
        RespostaOk ok;
        EXPECT_TRUE(p->salvarEm(pasta));
    });
    QStringList nomes;
    const QByteArray salvos = juntarArquivos(pasta, &nomes);
    EXPECT_EQ(nomes, QStringList({QStringLiteral("etiqueta-1.txt"), QStringLiteral("etiqueta-2.txt")}));
    EXPECT_TRUE(executar().isEmpty());
    const QByteArray impressos = lerArquivo(work.filePath(QStringLiteral("campos.txt")));
    // The lines carry the minute they were made: compare them without it.
    auto semHora = [](QByteArray b) {
        return QString::fromLatin1(b).replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d\r")), QStringLiteral("hh:mm\r"));
    };
    EXPECT_EQ(semHora(salvos), semHora(impressos));
    EXPECT_TRUE(impressos.contains("Saco pl\xe1stico"));
}

// What cannot be previewed says why and opens nothing; a selection without labels neither.
TEST_F(Previa, RefusalsSayWhyAndOpenNothing) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5004"));
    const struct {
        const char* caso;
        std::function<void()> preparar;
        const char* mensagem;
    } casos[] = {
        {"quantity", [this] { form->ed_quantidade->setValue(0); }, "Quantidade etiquetas inválida !"},
        {"physical check",
         [this] {
             form->ed_quantidade->setValue(1);
             form->cbEtiquetaConferenciaFisica->setChecked(true);
         },
         "A visualização não está disponível para a Etiqueta Conferência Física Suprimentos."},
        {"no layout",
         [this] {
             form->cbEtiquetaConferenciaFisica->setChecked(false);
             script(QStringLiteral("UPDATE ZEPRA_MAT.PARAMETRO_MATERIAIS SET ID_LAYOUT_ETQ_MATERIAL = NULL "
                                   "WHERE CODIGO_EMPRESA = 1"));
         },
         "É necessário informar Lay-Out de Etiqueta no cadastro de Parâmetros de Materiais !"},
    };
    for (const auto& c : casos) {
        c.preparar();
        auto box = ztest::answerMessageBox(QMessageBox::Ok);
        clicarVisualizar();
        ASSERT_TRUE(ztest::waitUntil([&] { return box->shown; })) << c.caso;
        EXPECT_EQ(box->text, QString::fromUtf8(c.mensagem)) << c.caso;
        QCoreApplication::processEvents();
        EXPECT_EQ(qobject_cast<TF_VisualizaEtiquetas*>(QApplication::activeModalWidget()), nullptr) << c.caso;
    }
}

// A folder that is gone, and a file that cannot be written (a folder in its place), stop the save
// with the reason and how many files were written; the preview stays open.
TEST_F(Previa, SaveThatCannotWriteSaysWhyAndHowManyFilesWereWritten) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5004"));
    form->ed_quantidade->setValue(3);
    const QString pasta = work.filePath(QStringLiteral("previa"));
    ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("/etiqueta-2.zpl")));
    naPrevia([&] { clicarVisualizar(); }, [&](TF_VisualizaEtiquetas* p) {
        RespostaOk ok;
        EXPECT_FALSE(p->salvarEm(work.filePath(QStringLiteral("nao_existe"))));
        EXPECT_FALSE(p->salvarEm(pasta));
        ASSERT_EQ(ok.textos.size(), 2);
        EXPECT_EQ(ok.textos[0], QStringLiteral("A pasta \"") + work.filePath(QStringLiteral("nao_existe")) +
                                    QStringLiteral("\" não existe."));
        EXPECT_TRUE(ok.textos[1].startsWith(QStringLiteral("Não foi possível gravar o arquivo \"") + pasta +
                                            QStringLiteral("/etiqueta-2.zpl\": ")))
            << ok.textos[1].toStdString();
        EXPECT_TRUE(ok.textos[1].endsWith(QStringLiteral("\r1 arquivo(s) gravado(s) em \"") + pasta + QStringLiteral("\".")))
            << ok.textos[1].toStdString();
        EXPECT_TRUE(p->isVisible());
    });
    EXPECT_TRUE(QFile::exists(pasta + QStringLiteral("/etiqueta-1.zpl")));
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/etiqueta-3.zpl")));
}

// A label whose data query fails shows the database's reason on its page; saving stops there.
TEST_F(Previa, LabelThatCannotBeBuiltShowsWhyAndStopsTheSave) {
    script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT X FROM ZEPRA_MAT.NAO_EXISTE "
                          "WHERE X = :CODIGO_MATERIAL' WHERE ID_LAYOUT_EXP = 1"));
    abrirFormulario();
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5004"));
    form->ed_quantidade->setValue(2);
    const QString pasta = work.filePath(QStringLiteral("previa"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    naPrevia([&] { clicarVisualizar(); }, [&](TF_VisualizaEtiquetas* p) {
        auto* erro = ztest::find<QLabel>(p, QStringLiteral("lblErro"));
        ASSERT_NE(erro, nullptr);
        EXPECT_TRUE(erro->text().startsWith(QStringLiteral("Etiqueta não montada: ORA-00942"))) << erro->text().toStdString();
        RespostaOk ok;
        EXPECT_FALSE(p->salvarEm(pasta));
        ASSERT_EQ(ok.textos.size(), 1);
        EXPECT_TRUE(ok.textos[0].startsWith(QStringLiteral("A etiqueta 1 não foi montada: ORA-00942")))
            << ok.textos[0].toStdString();
    });
    EXPECT_TRUE(QDir(pasta).isEmpty());
}

TEST(NomesArquivosPrevia, SortInPrintingOrder) {
    const supply::EtiquetaMontada zpl{true, "^XA^XZ", {}};
    const supply::EtiquetaMontada campos{false, "A\r\n", QStringLiteral("A\n")};
    EXPECT_EQ(supply::NomesArquivosPrevia(7, 1000, {zpl}), QStringList{QStringLiteral("etiqueta-0007.zpl")});
    EXPECT_EQ(supply::NomesArquivosPrevia(12, 12, {campos, campos}),
              QStringList({QStringLiteral("etiqueta-12-1.txt"), QStringLiteral("etiqueta-12-2.txt")}));
    EXPECT_EQ(supply::NomesArquivosPrevia(1, 1, {}), QStringList());
}
