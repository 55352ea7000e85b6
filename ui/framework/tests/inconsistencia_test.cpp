// The accounting inconsistency form and its report on a real database: grid, footer count,
// header texts, and the printed report read back from a PDF.

#include "platform/core/sysutils.h"
#include "testing/helpers.h"
#include "ui/framework/U_ProcessarContabilizacaoInconsistencia.h"
#include "ui/framework/idioma.h"
#include "ui/framework/tests/framework_test_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each word "palavraNNN " is 11 characters and the check runs before each append, so 30 words (330
// characters) are added. Trimmed and with the end marker, the text is 344 characters, well past
// the 250-character grid cut.
QString descricaoLonga() {
    QString s;
    for (int i = 1; s.size() <= 320; ++i) {
        s += QStringLiteral("palavra%1 ").arg(i, 3, 10, QLatin1Char('0'));
    }
    return s.trimmed() + QStringLiteral(" FIMDADESCRICAO");
}

// Text of the PDF, one entry per page.
QStringList paginasDoPdf(const QString& pdf) {
    // Needs the pdftotext tool on PATH. -layout keeps the report's columns on their lines, and "-"
    // sends the text to standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits up to 30 seconds. A failure is recorded without stopping the test and an empty list is
    // returned, so the callers' page-count asserts then fail.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which
    // the loop below drops.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// Removes every whitespace character, so a description the report wrapped over several lines can
// still be compared with the text inserted.
QString semEspacos(QString s) {
    return s.remove(QRegularExpression(QStringLiteral("\\s")));
}

class InconsistenciaTest : public ::testing::Test {
protected:
    // Each test starts from a fresh copy of the schema database, so this is the only company. Its
    // name is the one the header assertions expect.
    void SetUp() override {
        banco.exec(QStringLiteral("INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, "
                                  "EMPRESA_PADRAO) VALUES (1, 'Frigorifico Modelo', 'Frigorifico Modelo', 1)"));
    }

    // CHAVE is 1000+i and the day is 1 + i % 5, so days 2 to 5 and 1 repeat. Row 7 takes the long
    // description when one is given: 1 + 7 % 5 gives day 3, which the first test checks for
    // DOC-007.
    void inserir(int n, const QString& longa = QString()) {
        for (int i = 1; i <= n; ++i) {
            const QString descricao = (i == 7 && !longa.isEmpty())
                                          ? longa
                                          : QStringLiteral("Conta %1 sem contrapartida").arg(i);
            banco.exec(QStringLiteral("INSERT INTO ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, "
                                      "CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                      "VALUES (1, :data, :chave, :especie, :doc, :descricao)"),
                       {{QStringLiteral("data"), rtl::Variant::fromDateTime(rtl::EncodeDate(2026, 12, 1 + i % 5))},
                        {QStringLiteral("chave"), 1000 + i},
                        {QStringLiteral("especie"), QStringLiteral("NF")},
                        {QStringLiteral("doc"), QStringLiteral("DOC-%1").arg(i, 3, 10, QLatin1Char('0'))},
                        {QStringLiteral("descricao"), descricao}});
        }
    }

    uitest::BancoTeste banco;
    ztest::TempDir dir;
};

TEST_F(InconsistenciaTest, TheFormListsTheRowsWithTheGridsColumnsAndFooter) {
    const QString longa = descricaoLonga();
    // Guards that the description really passes the 250-character cut checked further down.
    ASSERT_GT(longa.size(), 250);
    inserir(12, longa);
    ui::TF_ProcessarContabilizacaoInconsistencia f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(f.size(), QSize(885, 560));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(f.B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(f.B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
    EXPECT_EQ(f.Q_Inconsistencia->name, QStringLiteral("Q_Inconsistencia"));
    EXPECT_TRUE(f.Q_Inconsistencia->active());

    QAbstractItemModel* m = f.cxGrid1->model();
    ASSERT_EQ(m->rowCount(), 12);
    ASSERT_EQ(m->columnCount(), 6);
    const char* titles[] = {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
    // Only the first five columns have a fixed width; the description column's width is not
    // checked.
    const int widths[] = {76, 74, 69, 126, 146};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
        EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        if (c < 5) {
            EXPECT_EQ(f.cxGrid1->columnWidth(c), widths[c]);
        }
    }
    // The footer has no space after the colon.
    EXPECT_EQ(f.lblTotal->text(), QStringLiteral("Total:12"));
    // Ordered by DATA, then ESPECIE; the description cut at 250 characters.
    bool foundLong = false;
    QString previous;
    for (int r = 0; r < 12; ++r) {
        const QString data = m->index(r, 1).data().toString();
        // The date column is parsed, so the order check compares dates rather than day-first
        // strings.
        const double day = rtl::StrToDate(data);
        if (!previous.isEmpty()) {
            EXPECT_LE(rtl::StrToDate(previous), day);
        }
        previous = data;
        // DOC-007 is the row inserted with the long description.
        if (m->index(r, 4).data().toString() == QStringLiteral("DOC-007")) {
            foundLong = true;
            EXPECT_EQ(m->index(r, 5).data().toString(), longa.left(250));
            EXPECT_EQ(m->index(r, 0).data().toString(), QStringLiteral("1"));
            EXPECT_EQ(m->index(r, 2).data().toString(), QStringLiteral("1007"));
            EXPECT_EQ(data, QStringLiteral("03/12/2026"));
        }
    }
    EXPECT_TRUE(foundLong);
}

TEST_F(InconsistenciaTest, TheHeaderTextsComeFromTheCurrentCompanyAndTheServerDate) {
    // Today's date is taken from the database server, because the form's period is expected to use
    // the server date, not the local clock.
    const QString hoje = rtl::DateToStr(
        banco.scalar(QStringLiteral("SELECT SYSDATE FROM DUAL")).toDateTime());
    {
        ui::TF_ProcessarContabilizacaoInconsistencia f;
        EXPECT_EQ(f.sEmpresaContabil, QStringLiteral("FRIGORIFICO MODELO"));
        EXPECT_EQ(f.sPeriodoContabil, hoje + QStringLiteral(" a ") + hoje);
        // Before printing, the report label holds a dash placeholder; RelatorioBeforePrint copies
        // the form's company and period texts into it.
        EXPECT_EQ(f.Relatorio.pplbEmpresa, QStringLiteral("-"));
        f.RelatorioBeforePrint();
        EXPECT_EQ(f.Relatorio.pplbEmpresa, f.sEmpresaContabil);
        EXPECT_EQ(f.Relatorio.pplbPeriodo, f.sPeriodoContabil);
    }
    // The first form has been destroyed by now. Setting the session company to 0 makes the next
    // form show <Todas>.
    banco.exec(QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(0); END;"));
    ui::TF_ProcessarContabilizacaoInconsistencia todas;
    EXPECT_EQ(todas.sEmpresaContabil, QStringLiteral("<Todas>"));
}

// The company's name is upper-cased letter by letter, accents kept, on the form and on paper.
TEST_F(InconsistenciaTest, TheCompanyHeaderKeepsItsAccents) {
    banco.exec(QStringLiteral("UPDATE ZEPRA_FIS.EMPRESA SET RAZAO_SOCIAL = 'Indústria de Embutidos São João S.A.' "
                              "WHERE CODIGO_EMPRESA = 1"));
    inserir(3);
    ui::TF_ProcessarContabilizacaoInconsistencia f;
    const QString cabecalho = QStringLiteral("INDÚSTRIA DE EMBUTIDOS SÃO JOÃO S.A.");
    EXPECT_EQ(f.sEmpresaContabil, cabecalho);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("cabecalho.pdf"));
    printer.setOutputFileName(pdf);
    // imprimir returns the number of pages printed; three rows fit on one page.
    ASSERT_EQ(f.imprimir(printer), 1);
    const QStringList texts = paginasDoPdf(pdf);
    ASSERT_EQ(texts.size(), 1);
    // Escaping makes the dots of S.A. match literally. \s+ allows whatever spacing the layout mode
    // puts after the label.
    EXPECT_TRUE(texts[0].contains(QRegularExpression(QStringLiteral("Empresa:\\s+") + QRegularExpression::escape(cabecalho))))
        << texts[0].toStdString();
}

// "&Imprime" asks through the print dialog, which speaks the session's language.
TEST_F(InconsistenciaTest, ThePrintDialogSpeaksTheSessionsLanguage) {
    inserir(1);
    ui::TF_ProcessarContabilizacaoInconsistencia f;
    f.show();
    const struct {
        int idioma;
        const char* title;
        const char* buttons;
    } cases[] = {{1, "Imprimir", "&Opções >>|Cancelar|OK"}, {3, "Print", "&Options >>|Cancel|OK"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idioma);
        // The language is switched before the click, so the dialog that the click builds picks it
        // up.
        ui::SelecionarIdioma(c.idioma);
        QString title;
        QStringList buttons;
        // The callback reads the dialog and then rejects it, so the click returns and the loop can
        // go on.
        ztest::whenModalShown([&](QWidget* dialog) {
            title = dialog->windowTitle();
            for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->isVisible()) {
                        buttons << b->text();
                    }
                }
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        ASSERT_TRUE(ztest::click(&f, QStringLiteral("B_Imprime")));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        // Sorted, because the order of buttons in a QDialogButtonBox depends on the platform's
        // layout.
        buttons.sort();
        EXPECT_EQ(buttons.join(QLatin1Char('|')), QString::fromUtf8(c.buttons));
    }
    // Releases the language state, so later tests do not run in the last language chosen.
    ui::LiberarIdioma();
}

TEST_F(InconsistenciaTest, TheFooterCountHasThousandsSeparators) {
    const struct {
        int count;
        const char* text;
    } cases[] = {{0, "Total:0"}, {60, "Total:60"}, {1234, "Total:1.234"}, {1234567, "Total:1.234.567"}};
    for (const auto& c : cases) {
        // Thousands are grouped with dots: 1234567 gives 1.234.567, while 0 and 60 get no
        // separator.
        EXPECT_EQ(ui::textoTotal(c.count), QString::fromLatin1(c.text));
    }
}

TEST_F(InconsistenciaTest, ADescriptionWithLineBreaksPrintsEachOfItsLines) {
    const struct {
        const char* name;
        const char* breakText;
    } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied in each case, so only this case's two rows print.
        banco.exec(QStringLiteral("DELETE FROM ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO"));
        const QString br = QString::fromLatin1(c.breakText);
        banco.exec(QStringLiteral("INSERT INTO ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, "
                                  "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (1, SYSDATE, :chave, 'NF', :doc, :d)"),
                   {{QStringLiteral("chave"), 1}, {QStringLiteral("doc"), QStringLiteral("DOC-A")},
                    {QStringLiteral("d"), QStringLiteral("Conta 3101 sem saldo") + br +
                                              QStringLiteral("Lancamento 77 rejeitado") + br + br +
                                              QStringLiteral("Procure a contabilidade")}});
        // The second row is dated one day later, so it sorts after the first and the pattern can
        // check that the description lines come before it.
        banco.exec(QStringLiteral("INSERT INTO ZEPRA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, "
                                  "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (1, SYSDATE + 1, 2, 'NF', 'DOC-B', "
                                  "'Linha seguinte')"));
        ui::TF_ProcessarContabilizacaoInconsistencia f;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A numbered file per case, so one case's PDF never overwrites another's.
        const QString pdf = dir.filePath(QStringLiteral("quebras%1.pdf").arg(++n));
        printer.setOutputFileName(pdf);
        ASSERT_EQ(f.imprimir(printer), 1);
        const QStringList texts = paginasDoPdf(pdf);
        ASSERT_EQ(texts.size(), 1);
        // Each line of the description on a line of its own, in order, above the next row.
        const QRegularExpression order(QStringLiteral(
            "DOC-A\\s+Conta 3101 sem saldo\\s*\\n\\s*Lancamento 77 rejeitado\\s*\\n(\\s*\\n)*"
            "\\s*Procure a contabilidade\\s*\\n.*DOC-B\\s+Linha seguinte"),
            QRegularExpression::DotMatchesEverythingOption);
        // The (\s*\n)* part absorbs the blank line made by the doubled break. DotMatchesEverything
        // lets .* run across lines down to DOC-B.
        EXPECT_TRUE(texts[0].contains(order)) << texts[0].toStdString();
    }
}

TEST_F(InconsistenciaTest, TheReportOf60RowsPaginatesWithHeaderAndFooterOnEveryPage) {
    const QString longa = descricaoLonga();
    // 60 rows, including the long description at row 7, are meant to need more than one page; the
    // assert below requires at least two.
    inserir(60, longa);
    ui::TF_ProcessarContabilizacaoInconsistencia f;
    ASSERT_EQ(f.cxGrid1->model()->rowCount(), 60);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("relatorio.pdf"));
    printer.setOutputFileName(pdf);
    const int pages = f.imprimir(printer);
    ASSERT_GE(pages, 2);

    const QPageLayout layout = printer.pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    // 6.35 mm is a quarter inch and 19.05 mm three quarters of an inch, each checked to within
    // 0.01 mm.
    EXPECT_NEAR(margins.top(), 6.35, 0.01);
    EXPECT_NEAR(margins.left(), 6.35, 0.01);
    EXPECT_NEAR(margins.right(), 6.35, 0.01);
    EXPECT_NEAR(margins.bottom(), 19.05, 0.01);

    const QStringList texts = paginasDoPdf(pdf);
    // The PDF must hold exactly as many pages as imprimir reported.
    ASSERT_EQ(texts.size(), pages);
    // The footer is expected to carry today's date as DateToStr formats it.
    const QString emissao = QStringLiteral("Emissão: ") + rtl::DateToStr(rtl::Date());
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        const QString& t = texts[p];
        EXPECT_TRUE(t.contains(QStringLiteral("Relação Inconsistências Contabilização")));
        // Either a single space or the wider spacing produced by the layout mode may follow
        // "Empresa:".
        EXPECT_TRUE(t.contains(QStringLiteral("Empresa: FRIGORIFICO MODELO")) ||
                    t.contains(QRegularExpression(QStringLiteral("Empresa:\\s+FRIGORIFICO MODELO"))));
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("Período:\\s+\\d\\d/\\d\\d/\\d{4} a "))));
        EXPECT_TRUE(t.contains(QRegularExpression(
            QStringLiteral("Empresa\\s+Data\\s+Chave\\s+Espécie\\s+Documento\\s+Descrição"))));
        EXPECT_TRUE(t.contains(QStringLiteral("Zepra - Sistemas Corporativos - RB")));
        EXPECT_TRUE(t.contains(emissao));
        // \b stops "Pag.: 1" from matching the start of "Pag.: 10".
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("Pag\\.:\\s+%1\\b").arg(p + 1))));
    }
    // Every row printed once, and the long description in full.
    const QString all = texts.join(QLatin1Char('\n'));
    for (int i = 1; i <= 60; ++i) {
        // Each document code must appear once across all pages, so no row is repeated or dropped
        // at a page break.
        EXPECT_EQ(all.count(QStringLiteral("DOC-%1").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;
    }
    // Whitespace is stripped on both sides, because the printed description wraps over lines.
    EXPECT_TRUE(semEspacos(all).contains(semEspacos(longa)));
    EXPECT_TRUE(all.contains(QStringLiteral("FIMDADESCRICAO")));
}

}  // namespace
