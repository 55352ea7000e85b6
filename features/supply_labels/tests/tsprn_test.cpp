// Port "TSPRN": a field label printed through the screen on the current printer, here a PDF file
// read back as text.
#include "features/supply_labels/tests/supply_test_support.h"

#include "platform/print/text_printer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

using namespace supplytest;

namespace {

// The PDF's text with its layout kept (the label's blanks count), lines without their right margin.
QStringList linhasDoPdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {QStringLiteral("<pdftotext failed>")};
    QStringList linhas;
    for (QString l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        while (l.endsWith(QLatin1Char(' ')) || l.endsWith(QLatin1Char('\f'))) l.chop(1);
        if (!l.isEmpty()) linhas << l;
    }
    return linhas;
}

class Tsprn : public SupplyTest {
protected:
    void TearDown() override {
        print::setTextPrinterOutputFile(QString());
        SupplyTest::TearDown();
    }
};

// Company 2's field layout: a fixed record printed once, a free record, a fixed record.
TEST_F(Tsprn, FieldLabelIsPrintedAsTextOnTheCurrentPrinter) {
    script(QStringLiteral("ALTER SYSTEM SET FIXED_DATE = '2026-03-14-09:26:53'"));
    const QString pdf = work.filePath(QStringLiteral("impressora_atual.pdf"));
    print::setTextPrinterOutputFile(pdf);
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdEmpresa"), QStringLiteral("2"));
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5002"));
    form->ed_quantidade->setValue(1);
    porta(QStringLiteral("TSPRN"));
    EXPECT_TRUE(executar().isEmpty());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));

    const QStringList esperadas = {QStringLiteral("MATERIAL   005002Saco plástico para vácuo 30x40"),
                                   QStringLiteral("Impresso em 14/03/2026 09:26"),
                                   QStringLiteral("Un.: MIL D'Ávila    1.234,50")};
    EXPECT_EQ(linhasDoPdf(pdf), esperadas);
    // Nothing went through a work file or a port of that name.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("TSPRN"))));
}

}  // namespace
