// The supply label screen driven with real widgets and events on the demo database; ports are files.
#include "features/supply_labels/tests/supply_test_support.h"

#include "data/zepra_routines.h"
#include "platform/app/thread.h"
#include "platform/core/sysutils.h"
#include "ui/framework/C_PesquisaGlobal2.h"
#include "ui/framework/controles.h"
#include "ui/framework/library_objects.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace supplytest;
using supply::TF_EtiquetaCodigoBarraSuprimentos;

namespace {

// Every ZPL label ends with ^XZ, so counting that marker counts labels. A field layout's output
// has none and counts 0.
int contarZpl(const QByteArray& bytes) { return static_cast<int>(bytes.count("^XZ")); }

// Dates are taken relative to today, matching the demo invoices' entry dates, which are given as
// days before now, so the ranges hold whatever day the test runs.
void escolherData(QDateEdit* d, int diasAtras) {
    d->setDate(QDate::currentDate().addDays(-diasAtras));
}

// Only "Material" checked, for the company and material given.
void soMaterial(TF_EtiquetaCodigoBarraSuprimentos* form, const QString& empresa, const QString& material) {
    // The company is typed before the boxes are clicked. chNotaEntrada starts checked, so this
    // click clears it, and the next click checks Material, leaving Material as the only option.
    ztest::typeText(form, QStringLiteral("EdEmpresa"), empresa);
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), material);
}

// Picks the printer of the given row with the keyboard, as the user does.
void escolherImpressora(TF_EtiquetaCodigoBarraSuprimentos* form, int linha) {
    // Home goes to row 0 ("Nenhuma") first, so linha counts Down presses from there. Row 2 is the
    // registered printer whose port is LPT2.
    ztest::keyClick(form, QStringLiteral("DBLookupComboBox1"), Qt::Key_Home);
    for (int i = 0; i < linha; ++i) QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
}

}  // namespace

// A fresh screen: company 1, the invoice option checked so the material controls and the
// physical-check box are off, no printer chosen so the port combo is free, and focus in the
// invoice edit.
TEST_F(SupplyTest, NewFormShowsCompanyPrinterPortAndFocus) {
    abrirFormulario();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Emissão Etiquetas de Suprimentos"));
    EXPECT_EQ(form->EdEmpresa->text(), QStringLiteral("1"));
    EXPECT_EQ(form->lblNomeEmpresa->text(), QStringLiteral("Frigorífico Zepra Matriz Ltda"));
    EXPECT_TRUE(form->chNotaEntrada->isChecked());
    EXPECT_FALSE(form->EdMaterial->isEnabled());
    EXPECT_FALSE(form->b_Material->isEnabled());
    EXPECT_FALSE(form->B_Cancela->isEnabled());
    EXPECT_FALSE(form->cbEtiquetaConferenciaFisica->isEnabled());
    EXPECT_EQ(form->DBLookupComboBox1->currentText(), QStringLiteral("Nenhuma"));
    // The default port is a file name, not one of the listed device ports, so a run started
    // without porta() would write to that file.
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("etiquetas_demo.prn"));
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->EdNotaEntrada);
    // Panel 1 reads "Impressas:" with no space before the colon while idle, but "Impressas : n"
    // after a run; both texts are expected exactly as written.
    EXPECT_EQ(form->BarEtiquetasPanel0->text(), QStringLiteral("Quantidade de Etiquetas à Imprimir: 0"));
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas: 0"));
}

TEST_F(SupplyTest, ControlsCarryTheirCaptionsHintsAndColours) {
    abrirFormulario();
    const QColor navy(0, 0, 128), maroon(128, 0, 0);
    // Each case names a widget. A null texto or dica skips that check, and a default (invalid)
    // colour skips both the colour and the bold check.
    const struct {
        const char* nome;
        const char* texto;
        const char* dica;
        QColor cor;
    } casos[] = {
        {"b_executa", "&Etiquetas", "Imprimir Etiquetas", navy},
        {"B_Cancela", "&Cancela", "Cancelar Impressão", navy},
        {"lblNomeEmpresa", nullptr, nullptr, navy},
        {"lblNomeFornecedor", "-", nullptr, navy},
        {"lblNomeMaterial", "", nullptr, navy},  // cleared by the option rules when shown
        {"lblStatus", "-", nullptr, maroon},
        {"chDataEntrada", "Data Entrada", nullptr, {}},
        {"chNotaEntrada", "Nota Entrada", nullptr, {}},
        {"chMaterial", "Material", nullptr, {}},
        {"cbEtiquetaConferenciaFisica", "Etiqueta Conferência Física Suprimentos", nullptr, {}},
    };
    for (const auto& c : casos) {
        QWidget* w = ztest::find(form, QString::fromLatin1(c.nome));
        ASSERT_NE(w, nullptr) << c.nome;
        if (c.texto) {
            EXPECT_EQ(w->property("text").toString(), QString::fromUtf8(c.texto)) << c.nome;
        }
        if (c.dica) {
            EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.dica)) << c.nome;
        }
        if (c.cor.isValid()) {
            // Labels draw their caption in WindowText and buttons in ButtonText. The Active group
            // is read because the disabled group shows the greyed colour instead.
            const QPalette::ColorRole papel = qobject_cast<QLabel*>(w) ? QPalette::WindowText : QPalette::ButtonText;
            EXPECT_EQ(w->palette().color(QPalette::Active, papel), c.cor) << c.nome;  // greyed while disabled
            EXPECT_TRUE(w->font().bold()) << c.nome;
        }
    }
    EXPECT_EQ(form->lblStatus->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QStringList portas;
    for (int i = 0; i < form->ComboBox1->count(); ++i) portas << form->ComboBox1->itemText(i);
    // Eight fixed entries. Because the combo is editable, any path can be typed as well, which is
    // how these tests point the port at files and FIFOs.
    EXPECT_EQ(portas, (QStringList{"PRN", "TSPRN", "LPT1", "LPT2", "COM1", "COM2", "COM3", "COM4"}));
    EXPECT_TRUE(form->ComboBox1->isEditable());
    // Both spin boxes start at 1 and accept the whole int range, so 0 and negative values reach
    // the screen's own quantity check instead of being clamped by the widget.
    for (QSpinBox* s : {form->ed_quantidade, form->ed_pecas}) {
        EXPECT_EQ(s->value(), 1) << s->objectName().toStdString();
        EXPECT_EQ(s->minimum(), INT_MIN);
        EXPECT_EQ(s->maximum(), INT_MAX);
    }
    EXPECT_EQ(form->Gauge1->value(), 0);
    // The status bar shows no size grip.
    EXPECT_FALSE(form->BarEtiquetas->isSizeGripEnabled());
}

namespace {

// Pixels of the widget drawn in navy (its caption's colour while it can be used).
int pixelsNavy(QWidget* w) {
    // Grabs the widget as it is drawn on screen. A pixel counts when red and green are under 60,
    // blue is over 90 and blue exceeds red by more than 60. Navy (0, 0, 128) passes, while a
    // greyed caption fails the blue-minus-red test.
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() < 60 && c.green() < 60 && c.blue() > 90 && c.blue() - c.red() > 60;
        }
    }
    return n;
}

}  // namespace

// A toolbar button that cannot be used looks it: its caption greys out instead of staying navy.
TEST_F(SupplyTest, DisabledToolbarButtonsLookDisabled) {
    abrirFormulario();
    ASSERT_FALSE(form->B_Cancela->isEnabled());
    // Cancela is disabled while idle, so none of its caption may stay navy.
    EXPECT_EQ(pixelsNavy(form->B_Cancela), 0) << "Cancela while idle";
    EXPECT_GT(pixelsNavy(form->b_executa), 0) << "Etiquetas while idle";
    // As a run sets them.
    form->b_executa->setEnabled(false);
    form->B_Cancela->setEnabled(true);
    EXPECT_EQ(pixelsNavy(form->b_executa), 0) << "Etiquetas during a run";
    EXPECT_GT(pixelsNavy(form->B_Cancela), 0) << "Cancela during a run";
    form->B_Cancela->setEnabled(false);
    form->b_executa->setEnabled(true);
}

// A company with a long name does not move the controls: the name is cut with its whole text in the
// tooltip, and every control keeps its place and width.
TEST_F(SupplyTest, ALongNameMovesNothingAndIsCutWithItsTooltip) {
    // A company name much longer than the label's width.
    const QString longo = QStringLiteral("Frigorífico Zepra Indústria e Comércio de Carnes e Derivados do Vale "
                                         "do São Francisco S.A. - Filial Goiás");
    // The name is changed before the form opens, so typing company 2 reads the long name.
    script(QStringLiteral("UPDATE ZEPRA_FIS.EMPRESA SET RAZAO_SOCIAL = '%1' WHERE CODIGO_EMPRESA = 2").arg(longo));
    abrirFormulario();
    // Maps each visible named widget to its rectangle in form coordinates. processEvents first
    // lets any pending layout change settle before positions are read.
    auto lugares = [this] {
        QApplication::processEvents();
        QMap<QString, QRect> r;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!w->objectName().isEmpty() && w->isVisible()) {
                r.insert(w->objectName(), QRect(w->mapTo(form, QPoint(0, 0)), w->size()));
            }
        }
        return r;
    };
    const auto antes = lugares();
    auto* legenda = qobject_cast<ui::TLegenda*>(form->lblNomeEmpresa);
    ASSERT_NE(legenda, nullptr);
    // Company 1's short name is not cut, so the later true comes from the long name alone.
    EXPECT_FALSE(legenda->cortada());

    ztest::typeText(form, QStringLiteral("EdEmpresa"), QStringLiteral("2"));
    ztest::keyClick(form, QStringLiteral("EdEmpresa"), Qt::Key_Tab);
    // The exit rule sets the name after Tab returns, so the test waits for the text instead of
    // checking at once.
    ASSERT_TRUE(ztest::waitUntil([&] { return form->lblNomeEmpresa->text() == longo; }));
    const auto depois = lugares();
    // Every widget measured before is compared. value() gives an empty QRect for one no longer
    // visible, which then fails the comparison.
    for (auto it = antes.begin(); it != antes.end(); ++it) {
        EXPECT_EQ(depois.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_TRUE(legenda->cortada());
    // A tooltip event at a point inside the label stands in for the mouse resting there; the label
    // answers with its whole text.
    QHelpEvent ajuda(QEvent::ToolTip, QPoint(5, 5), legenda->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(legenda, &ajuda);
    EXPECT_EQ(QToolTip::text(), longo);
    QToolTip::hideText();
}

// Tab walks the controls top to bottom, left to right (the lookup and toolbar buttons take no focus).
TEST_F(SupplyTest, TabWalksTheControlsInTheirOrder) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chDataEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::click(form, QStringLiteral("chNotaEntrada"));  // every control enabled: dates, invoice, material
    ztest::click(form, QStringLiteral("chMaterial"));
    QStringList ordem;
    form->EdEmpresa->setFocus();
    // At most 14 steps: the thirteen controls and the wrap back to the first. The loop also stops
    // if no widget has focus.
    for (int i = 0; i < 14 && QApplication::focusWidget(); ++i) {
        QWidget* w = QApplication::focusWidget();
        // A combo's or a spin box's own line edit stands for it.
        while (w && w->objectName().isEmpty()) w = w->parentWidget();
        ordem << (w ? w->objectName() : QString());
        // The key goes to the widget that really has focus, not to its named parent, just as a
        // user's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // EdEmpresa last shows the order wraps round; the printer lookup follows the port combo.
    EXPECT_EQ(ordem, (QStringList{"EdEmpresa", "chDataEntrada", "dtDataEntrada1", "dtDataEntrada2", "chNotaEntrada",
                                  "EdNotaEntrada", "chMaterial", "EdMaterial", "cbEtiquetaConferenciaFisica",
                                  "ed_quantidade", "ed_pecas", "ComboBox1", "DBLookupComboBox1", "EdEmpresa"}));
}

// Dates are picked from a calendar or typed: no spin arrows, both edits alike.
TEST_F(SupplyTest, DateEditsHaveACalendarAndEqualWidths) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chDataEntrada"));
    // Both edits open a popup calendar in Portuguese instead of showing spin arrows.
    for (QDateEdit* d : {form->dtDataEntrada1, form->dtDataEntrada2}) {
        EXPECT_TRUE(d->calendarPopup()) << d->objectName().toStdString();
        EXPECT_EQ(d->calendarWidget()->locale().language(), QLocale::Portuguese);
    }
    EXPECT_EQ(form->dtDataEntrada1->width(), form->dtDataEntrada2->width());
    // The arrow opens the calendar; a day picked there with the keyboard is the edit's date.
    QDateEdit* data = form->dtDataEntrada2;
    const QDate dia = data->date().addDays(-3);
    // The click lands 6 pixels from the right edge, where the drop-down arrow is drawn.
    QTest::mouseClick(data, Qt::LeftButton, Qt::NoModifier, QPoint(data->width() - 6, data->height() / 2));
    QCalendarWidget* calendario = data->calendarWidget();
    ASSERT_TRUE(ztest::waitUntil([&] { return calendario->isVisible(); }));
    // Qt names the calendar's day grid qt_calendar_calendarview. Arrow keys on it move the day,
    // and Return picks it and closes the popup.
    auto* dias = calendario->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(dias, nullptr);
    // Three Left presses from the edit's date reach dia, three days earlier.
    for (int i = 0; i < 3; ++i) QTest::keyClick(dias, Qt::Key_Left);
    QTest::keyClick(dias, Qt::Key_Return);
    EXPECT_EQ(data->date(), dia);
    EXPECT_FALSE(calendario->isVisible());
}

TEST_F(SupplyTest, OptionBoxesFollowTheirRules) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chMaterial"));
    // Checking Material leaves the invoice option checked and enables the material edit and the
    // physical-check box.
    EXPECT_TRUE(form->chNotaEntrada->isChecked());  // checking "Material" clears nothing
    EXPECT_TRUE(form->EdMaterial->isEnabled());
    EXPECT_TRUE(form->cbEtiquetaConferenciaFisica->isEnabled());
    // Checking Data Entrada clears both other options, disables the physical-check box and starts
    // the first date at today.
    ztest::click(form, QStringLiteral("chDataEntrada"));
    EXPECT_FALSE(form->chNotaEntrada->isChecked());
    EXPECT_FALSE(form->chMaterial->isChecked());
    EXPECT_FALSE(form->cbEtiquetaConferenciaFisica->isEnabled());
    EXPECT_TRUE(form->dtDataEntrada1->isEnabled());
    EXPECT_EQ(form->dtDataEntrada1->date(), QDate::currentDate());
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    // Checking the invoice option afterwards keeps Data Entrada checked.
    EXPECT_TRUE(form->chDataEntrada->isChecked());  // both may stay checked
    EXPECT_TRUE(form->EdNotaEntrada->isEnabled());
}

// Any option box clicked while "Data Entrada" is checked, the physical-check box too, sets both
// dates back to the server's date; unchecking "Data Entrada" clears them.
TEST_F(SupplyTest, OptionClickWithDateEntrySetsTheDatesBackToToday) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chDataEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ASSERT_TRUE(form->chDataEntrada->isChecked());
    // Each pass first moves both dates away from today, so a pass only succeeds if that click set
    // them back.
    for (const char* caixa : {"cbEtiquetaConferenciaFisica", "chMaterial", "chNotaEntrada"}) {
        escolherData(form->dtDataEntrada1, 9);
        escolherData(form->dtDataEntrada2, 4);
        ztest::click(form, QString::fromLatin1(caixa));
        EXPECT_EQ(form->dtDataEntrada1->date(), QDate::currentDate()) << caixa;
        EXPECT_EQ(form->dtDataEntrada2->date(), QDate::currentDate()) << caixa;
    }
    // The three clicks never touch Data Entrada, so it stays checked for the last step.
    EXPECT_TRUE(form->chDataEntrada->isChecked());
    ztest::click(form, QStringLiteral("chDataEntrada"));
    EXPECT_FALSE(form->dtDataEntrada1->isEnabled());
    // Unchecked, both dates go to their edit's minimum date, the value standing for "no date".
    EXPECT_EQ(form->dtDataEntrada1->date(), form->dtDataEntrada1->minimumDate());
    EXPECT_EQ(form->dtDataEntrada2->date(), form->dtDataEntrada2->minimumDate());
}

TEST_F(SupplyTest, RegisteredPrinterLocksThePortAndNenhumaUnlocksIt) {
    abrirFormulario();
    // Row 2 is a registered printer. Choosing it writes its port LPT2 into the combo and disables
    // the combo, so the port cannot be edited.
    escolherImpressora(form, 2);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("LPT2"));
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    // Two Up presses go back to row 0, "Nenhuma". That restores the default port file and enables
    // the combo again.
    QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Up);
    QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Up);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("etiquetas_demo.prn"));
    EXPECT_TRUE(form->ComboBox1->isEnabled());
}

// Invoice 1001 of company 1: 5 + 2.7 + 3 units, whole labels only.
TEST_F(SupplyTest, InvoiceRunWithQuantityZeroPrintsTheTruncatedQuantities) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->lblNomeFornecedor->text(), QStringLiteral("Embalagens Paraná Ltda"));
    form->ed_quantidade->setValue(0);
    // The port is a FIFO whose reader gathers every byte the run writes, read back with dados().
    FifoLeitor fifo(work.filePath(QStringLiteral("porta.fifo")));
    porta(fifo.caminho());
    // executar() gives back the texts of the messages the run showed; empty means it ended without
    // one.
    EXPECT_TRUE(executar().isEmpty());
    const QByteArray saida = fifo.dados();
    EXPECT_EQ(contarZpl(saida), 10);
    EXPECT_EQ(saida.count("^FDMaterial: 5001 "), 5);
    EXPECT_EQ(saida.count("^FDMaterial: 5002 "), 2);
    EXPECT_EQ(saida.count("^FDMaterial: 5009 "), 3);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));
    // The gauge's maximum is the label total, so value equal to maximum means every label was
    // sent.
    EXPECT_EQ(form->Gauge1->value(), 10);
    EXPECT_EQ(form->Gauge1->maximum(), 10);
    EXPECT_EQ(form->BarEtiquetasPanel0->text(), QStringLiteral("Quantidade de Etiquetas à Imprimir: 0"));
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 10"));
    EXPECT_TRUE(form->b_executa->isEnabled());
    EXPECT_TRUE(form->B_Sair->isEnabled());
    EXPECT_FALSE(form->B_Cancela->isEnabled());
    // The work file etiqueta.txt is not left behind after the run.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
}

// Entry dates 16 to 10 days ago: invoices 1002 (two materials), 2040 of two suppliers (three).
TEST_F(SupplyTest, DateRangeRunWithQuantityThreeOverFiveMaterialsPrintsFifteen) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chDataEntrada"));
    escolherData(form->dtDataEntrada1, 16);
    // The range takes entries from 16 to 8 days ago: invoice 1002 (15 days) and both invoices 2040
    // (10 and 8), giving five materials, and 5 × 3 = 15 labels.
    escolherData(form->dtDataEntrada2, 8);
    form->ed_quantidade->setValue(3);
    FifoLeitor fifo(work.filePath(QStringLiteral("porta.fifo")));
    porta(fifo.caminho());
    EXPECT_TRUE(executar().isEmpty());
    const QByteArray saida = fifo.dados();
    EXPECT_EQ(contarZpl(saida), 15);
    // Each of the five materials gets exactly the quantity, three labels.
    for (const char* m : {"5006", "5010", "5001", "5004", "5003"}) {
        EXPECT_EQ(saida.count(QByteArray("^FDMaterial: ") + m + " "), 3) << m;
    }
    EXPECT_EQ(form->Gauge1->value(), 15);
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 15"));
}

TEST_F(SupplyTest, OneMaterialWithQuantityTwoPrintsTwoExactTemplateLabels) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ztest::click(form, QStringLiteral("chMaterial"));
    ztest::typeText(form, QStringLiteral("EdMaterial"), QStringLiteral("5004"));
    // Tab runs the material edit's exit rule, which fills the name label; processEvents lets its
    // queued steps finish.
    QTest::keyClick(form->EdMaterial, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->lblNomeMaterial->text(), QStringLiteral("Fita adesiva transparente 48 mm"));
    form->ed_quantidade->setValue(2);
    FifoLeitor fifo(work.filePath(QStringLiteral("porta.fifo")));
    porta(fifo.caminho());
    EXPECT_TRUE(executar().isEmpty());
    // The template prints today's date in dd/MM/yyyy, so the expected bytes are built when the
    // test runs.
    const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QByteArray uma = QStringLiteral("^XA\n^CI28\n^PW800\n^FO40,30^A0N,40,40^FDFita adesiva transparente 48 mm^FS\n"
                                          "^FO40,90^A0N,30,30^FDMaterial: 5004   Unidade: UN^FS\n"
                                          "^FO40,140^BY3^BCN,120,Y,N,N^FD5004^FS\n"
                                          "^FO40,320^A0N,25,25^FDImpresso em %1^FS\n^XZ\n")
                               .arg(hoje)
                               .toUtf8();
    // Each label is the template's bytes followed by CR LF; two identical copies for quantity 2.
    EXPECT_EQ(fifo.dados(), uma + "\r\n" + uma + "\r\n");
    EXPECT_EQ(form->Gauge1->value(), 2);
}

// The template layout gets the material as CODIGO_MATERIAL whatever the parameter's case, and an
// empty parameter list when its SQL has no such parameter.
TEST_F(SupplyTest, TemplateLayoutParameterListFollowsItsSql) {
    const struct {
        const char* condicao;
        const char* esperado;
    } casos[] = {{":codigo_material", "^FDMaterial: 5004 "}, {"5003", "^FDMaterial: 5003 "}};
    for (const auto& c : casos) {
        script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT M.CODIGO_MATERIAL, M.NOME, "
                              "M.CODIGO_UNIDADE_MEDIDA UNIDADE, ''hoje'' DATA_IMPRESSAO FROM ZEPRA_MAT.MATERIAL M "
                              "WHERE M.CODIGO_MATERIAL = %1' WHERE ID_LAYOUT_EXP = 1")
                   .arg(QLatin1String(c.condicao)));
        abrirFormulario();
        soMaterial(form, QStringLiteral("1"), QStringLiteral("5004"));
        form->ed_quantidade->setValue(1);
        // Each pass gets its own FIFO path, numbered by the case's position in the array, so the
        // two passes never share one.
        FifoLeitor fifo(work.filePath(QStringLiteral("porta_%1.fifo").arg(&c - casos)));
        porta(fifo.caminho());
        EXPECT_TRUE(executar().isEmpty()) << c.condicao;
        const QByteArray saida = fifo.dados();
        EXPECT_EQ(contarZpl(saida), 1) << c.condicao;
        EXPECT_EQ(saida.count(c.esperado), 1) << c.condicao << ": " << saida.toStdString();
        // The screen is freed between passes, so the next abrirFormulario starts from a new one.
        delete form;
        form = nullptr;
    }
}

// Company 2 prints the field layout 2: a fixed record (REGISTRO "N"), a free one and a fixed one.
TEST_F(SupplyTest, FieldLabelBytesInThePortFile) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    QTest::keyClick(form->EdMaterial, Qt::Key_Tab);
    QCoreApplication::processEvents();
    form->ed_quantidade->setValue(1);
    porta(work.filePath(QStringLiteral("campos.txt")));
    EXPECT_TRUE(executar().isEmpty());
    const QByteArray saida = lerArquivo(work.filePath(QStringLiteral("campos.txt")));
    // Splitting on '\n' leaves an empty piece after the final newline, so three lines give four
    // pieces.
    const QList<QByteArray> linhas = saida.split('\n');
    ASSERT_EQ(linhas.size(), 4) << saida.toStdString();
    // Lines reach the port in the code page, one byte per accented letter, and end in CR LF. The
    // literal is split after \xe1 so the following "c" is not read as part of the hex escape.
    EXPECT_EQ(linhas[0], QByteArray("MATERIAL   005002Saco pl\xe1stico para v\xe1""cuo 30x40\r"));
    // The print time changes from run to run, so the second line is matched by pattern, not
    // compared.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Impresso em \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\r$"))
                    .match(QString::fromLatin1(linhas[1]))
                    .hasMatch())
        << linhas[1].toStdString();
    // "Un.:" padded to 5, unit MIL padded to 4, the constant D'Ávila padded to 10, then the weight
    // 1234.5 formatted as "1.234,50" with comma decimals and dot grouping.
    EXPECT_EQ(linhas[2], QByteArray("Un.: MIL D'\xc1vila    1.234,50\r"));
    // The empty piece after the last CR LF: nothing follows the label.
    EXPECT_EQ(linhas[3], QByteArray());
    // The work file etiqueta.txt is not left behind after writing to a file port.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
}

// A record's REGISTRO "N" writes the first row of its line query only; any other value every row.
TEST_F(SupplyTest, RecordNWritesOneLineOverThreeDataRows) {
    // The layout SQL now returns materials 5001 through 5003, three data rows when the run asks
    // for 5001.
    script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = 'SELECT M.CODIGO_MATERIAL, M.NOME, "
                          "M.CODIGO_UNIDADE_MEDIDA UNIDADE, SYSDATE DATA_IMPRESSAO, 1234.5 PESO_REFERENCIA "
                          "FROM ZEPRA_MAT.MATERIAL M WHERE M.CODIGO_MATERIAL BETWEEN :CODIGO_MATERIAL AND 5003' "
                          "WHERE ID_LAYOUT_EXP = 2"));
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5001"));
    form->ed_quantidade->setValue(1);
    const struct {
        const char* registro;
        int cabecalhos;
    } casos[] = {{"N", 1}, {"S", 3}};
    for (const auto& caso : casos) {
        // Record 21, the first record, switches between "N" and "S" each pass; the form stays open
        // between passes.
        script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP_REGISTRO SET REGISTRO = '%1' WHERE ID_LAYOUT_EXP_REGISTRO = 21")
                   .arg(QLatin1String(caso.registro)));
        const QString arquivo = work.filePath(QStringLiteral("campos_%1.txt").arg(QLatin1String(caso.registro)));
        porta(arquivo);
        EXPECT_TRUE(executar().isEmpty());
        QList<QByteArray> linhas = lerArquivo(arquivo).split('\n');
        // Removes and checks the empty piece after the final newline before lines are counted.
        ASSERT_EQ(linhas.takeLast(), QByteArray());
        // Header lines (1 for "N", 3 for "S") plus one date line and one unit line per row: 1 + 6
        // = 7 or 3 + 6 = 9.
        ASSERT_EQ(linhas.size(), caso.cabecalhos + 6) << caso.registro;
        // The fixed record cuts the 31 characters of the name to its 30.
        EXPECT_EQ(linhas[0], QByteArray("MATERIAL   005001Caixa de papel\xe3o ondulado 60x4\r"));
        for (int i = 0; i < linhas.size(); ++i) {
            // Headers come first, then the three date lines, then the three unit lines, so each
            // record writes all its rows before the next record starts.
            const char* inicio = i < caso.cabecalhos ? "MATERIAL   0050" : i < caso.cabecalhos + 3 ? "Impresso em " : "Un.: ";
            EXPECT_TRUE(linhas[i].startsWith(inicio)) << caso.registro << " " << i << ": " << linhas[i].toStdString();
        }
    }
}

// A record whose line query cannot be opened: the operator sees the layout and the database's
// message, nothing of the label reaches the port, no work file stays, and the run stops there with
// that label counted failed.
TEST_F(SupplyTest, LineQueryThatFailsShowsTheLayoutAndStopsTheRun) {
    // With TAMANHO nulled on field 211, that record's line query fails in the database.
    script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP_CAMPO SET TAMANHO = NULL WHERE ID_LAYOUT_EXP_CAMPO = 211"));
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    form->ed_quantidade->setValue(3);
    porta(work.filePath(QStringLiteral("campos.txt")));
    // Two Ok answers: one for the formatting error and one for the end-of-run message.
    const QStringList vistos = executar({QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(vistos.size(), 2);
    const QString inicio = QStringLiteral("Erro ao formatar campo do arquivo!\rVerifique Lay-Out de Exportação : "
                                          "Etiqueta de Material (texto)\r\r");
    EXPECT_TRUE(vistos[0].startsWith(inicio)) << vistos[0].toStdString();
    // After the fixed prefix comes the database's own message, which starts with ORA-.
    EXPECT_TRUE(vistos[0].mid(inicio.size()).startsWith(QStringLiteral("ORA-"))) << vistos[0].toStdString();
    // The first label failed, none printed, and the other two were never tried: 0 + 1 + 2 = 3.
    EXPECT_EQ(vistos[1], QStringLiteral("Emissão interrompida.\rEtiquetas impressas: 0\rEtiquetas com falha: 1\r"
                                        "Etiquetas não emitidas: 2"));
    // The gauge counts the failed label too.
    EXPECT_EQ(form->Gauge1->value(), 1);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processo Interrompido!"));
    EXPECT_TRUE(form->b_executa->isEnabled());
    EXPECT_FALSE(form->B_Cancela->isEnabled());
    // Nothing of the failed label reached the port, so the port file was never created.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("campos.txt"))));  // nothing reached the port
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
}

// A template label that cannot be sent (a FIFO port nobody reads yet) pauses the run on a question;
// the selection stays locked meanwhile. Once the port has a reader, "Repetir" prints that label and
// the run goes on: every label of the invoice reaches the port, none counts as failed.
TEST_F(SupplyTest, FailedTemplateLabelIsRetriedOnceThePortWorks) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    QCoreApplication::processEvents();
    // Key 1 is invoice 1001, whose items are the three materials named.
    ASSERT_EQ(form->vSeqNotaEntrada, 1);  // materials 5001, 5002, 5009
    form->ed_quantidade->setValue(1);
    const QString caminho = work.filePath(QStringLiteral("porta.fifo"));
    // A FIFO with no reader yet, so the run cannot open the port for the first label and asks what
    // to do.
    ASSERT_EQ(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
    porta(caminho);
    std::unique_ptr<FifoLeitor> fifo;
    bool travada = false;
    // The question is answered by clicking B_Repetir. The callback runs first: it records whether
    // the selection is locked and starts a reader, so the repeated open succeeds.
    const QStringList vistos = executar({}, {{QStringLiteral("B_Repetir"), false, [&] {
                                                  travada = !form->ed_quantidade->isEnabled() &&
                                                            !form->EdNotaEntrada->isEnabled() &&
                                                            !form->ComboBox1->isEnabled() && form->B_Cancela->isEnabled();
                                                  fifo = std::make_unique<FifoLeitor>(caminho, true);
                                              }}});
    EXPECT_TRUE(vistos.isEmpty());
    ASSERT_EQ(perguntas.size(), 1);
    // The question gives the path on its own line, the reason, then the label's position and
    // material.
    EXPECT_EQ(perguntas[0], QStringLiteral("Erro ao Imprimir Etiqueta\rNão foi possível abrir a porta:\r") + caminho +
                                QStringLiteral("\rA impressora não está pronta (ninguém lê a porta).\r\rEtiqueta 1 de 3 "
                                               "(material 5001): repetir, pular para a próxima ou parar a emissão?"));
    EXPECT_TRUE(travada);
    ASSERT_TRUE(fifo);
    const QByteArray saida = fifo->dados();
    EXPECT_EQ(contarZpl(saida), 3);
    for (const char* m : {"5001", "5002", "5009"}) EXPECT_EQ(saida.count(QByteArray("^FDMaterial: ") + m + " "), 1) << m;
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processamento Concluído!"));
    // cont counts printed labels and falhas failed ones; the retried label counts only as printed.
    EXPECT_EQ(form->worker()->cont, 3);
    EXPECT_EQ(form->worker()->falhas, 0);
    EXPECT_EQ(form->BarEtiquetasPanel0->text(), QStringLiteral("Quantidade de Etiquetas à Imprimir: 0"));
    EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 3"));
    // With no failures, the failure panel stays hidden.
    EXPECT_TRUE(form->BarEtiquetasPanel2->isHidden());
    EXPECT_TRUE(form->ed_quantidade->isEnabled());  // unlocked at the end
}

// A port in a folder that does not exist: the question says why, the path on a line of its own;
// "Parar" stops the run with that label counted failed, and the end message gives the counts.
TEST_F(SupplyTest, PortThatCannotBeOpenedIsExplainedAndParaStopsTheRun) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    form->ed_quantidade->setValue(3);
    // The folder sem_pasta does not exist in the work folder.
    const QString semPasta = work.filePath(QStringLiteral("sem_pasta/porta.txt"));
    porta(semPasta);
    // B_Parar answers the question, then one Ok closes the end message.
    const QStringList vistos = executar({QMessageBox::Ok}, {{QStringLiteral("B_Parar"), false, {}}});
    ASSERT_EQ(perguntas.size(), 1);
    EXPECT_EQ(perguntas[0], QStringLiteral("Erro ao Imprimir Etiqueta\rNão foi possível abrir a porta:\r") + semPasta +
                                QStringLiteral("\rA pasta \"") + work.filePath(QStringLiteral("sem_pasta")) +
                                QStringLiteral("\" não existe.\r\rEtiqueta 1 de 3 (material 5002): repetir, pular para "
                                               "a próxima ou parar a emissão?"));
    EXPECT_EQ(vistos, QStringList{QStringLiteral("Emissão interrompida.\rEtiquetas impressas: 0\rEtiquetas com falha: 1\r"
                                                 "Etiquetas não emitidas: 2")});
    // The interruption message is shown with a warning icon.
    EXPECT_EQ(icones.value(0), QMessageBox::Warning);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processo Interrompido!"));
    // With one failure, the failure panel is shown with its count.
    EXPECT_EQ(form->BarEtiquetasPanel2->text(), QStringLiteral("Quantidade de Etiquetas com Falha: 1"));
    EXPECT_FALSE(form->BarEtiquetasPanel2->isHidden());
    EXPECT_FALSE(form->B_Cancela->isEnabled());
    EXPECT_TRUE(form->b_executa->isEnabled());
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
}

TEST_F(SupplyTest, PrnGoesThroughTheWorkFileToThePrnDevice) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    // "PRN" is routed to the device file prn.txt under pastaPortas(), through the work file.
    porta(QStringLiteral("PRN"));
    EXPECT_TRUE(executar().isEmpty());
    const QByteArray saida = lerArquivo(pastaPortas() + QStringLiteral("/prn.txt"));
    EXPECT_TRUE(saida.startsWith("MATERIAL   005002")) << saida.toStdString();
    // The work file is gone once the label is copied to the device.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
}

// A printer with a batch command prints through etiqueta.bat; its port is one quoted word.
TEST_F(SupplyTest, PortTextOfABatchPrinterRunsNoCommand) {
    // Names in the work folder, where the command runs (the copy to a path in a missing folder
    // would fail).
    script(QStringLiteral("UPDATE ZEPRA_MAT.IMPRESSORA SET PORTA = 'x; touch pwned', COMANDO_LOTE = 'touch comando_rodou' "
                          "WHERE ID_IMPRESSORA = 2"));
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    escolherImpressora(form, 2);
    // The port text is taken whole, semicolon included, as one name.
    ASSERT_EQ(form->ComboBox1->currentText(), QStringLiteral("x; touch pwned"));
    EXPECT_TRUE(executar().isEmpty());
    // The printer's own batch command ran in the work folder, and left comando_rodou there.
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("comando_rodou"))));  // the printer's own command ran
    // The part of the port text after the semicolon did not run, so there is no file pwned.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("pwned"))));         // the port text did not
    // The label was copied to a file named with the whole port text, inside the work folder.
    EXPECT_TRUE(lerArquivo(work.filePath(QStringLiteral("x; touch pwned"))).startsWith("MATERIAL   005002"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.bat"))));
}

TEST_F(SupplyTest, DosPortOfNenhumaGetsTheLinesStraight) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    // A device port must exist before it is opened, so an empty lpt1.txt is made first.
    QFile dispositivo(pastaPortas() + QStringLiteral("/lpt1.txt"));  // a device exists before it is opened
    ASSERT_TRUE(dispositivo.open(QIODevice::WriteOnly));
    dispositivo.close();
    porta(QStringLiteral("LPT1"));
    EXPECT_TRUE(executar().isEmpty());
    EXPECT_TRUE(lerArquivo(pastaPortas() + QStringLiteral("/lpt1.txt")).startsWith("MATERIAL   005002"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.txt"))));
    // Nothing went to a file named LPT1 in the work folder; the lines went to the device file.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("LPT1"))));
}

// etiqueta.bat holds the printer's command, then the copy of the label to the port's device.
TEST_F(SupplyTest, BatchFileHoldsTheCommandThenTheCopyToThePort) {
    // The batch command copies the batch file itself to lote_visto.txt, so its contents can still
    // be read after the batch file is deleted.
    script(QStringLiteral("UPDATE ZEPRA_MAT.IMPRESSORA SET COMANDO_LOTE = 'cp etiqueta.bat lote_visto.txt' "
                          "WHERE ID_IMPRESSORA = 2"));
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    escolherImpressora(form, 2);
    ASSERT_EQ(form->ComboBox1->currentText(), QStringLiteral("LPT2"));
    EXPECT_TRUE(executar().isEmpty());
    // The batch holds the command, then a cat of the work file into the port's device path,
    // single-quoted; each line ends with '\n'.
    EXPECT_EQ(lerArquivo(work.filePath(QStringLiteral("lote_visto.txt"))),
              "cp etiqueta.bat lote_visto.txt\ncat etiqueta.txt > '" + QFile::encodeName(pastaPortas()) +
                  "/lpt2.txt'\n");
    EXPECT_TRUE(lerArquivo(pastaPortas() + QStringLiteral("/lpt2.txt")).startsWith("MATERIAL   005002"));
    // The batch file is deleted after the run.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("etiqueta.bat"))));
}

TEST_F(SupplyTest, BatchPrinterCopiesTheLabelToItsPort) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    escolherImpressora(form, 2);
    EXPECT_TRUE(executar().isEmpty());
    // With no extra command, the batch still copies the label to the LPT2 device file.
    EXPECT_TRUE(lerArquivo(pastaPortas() + QStringLiteral("/lpt2.txt")).startsWith("MATERIAL   005002"));
}

struct CasoMensagem {
    const char* nome;
    // Skipped when empty; otherwise run as one script before the form opens.
    const char* preparo;  // statements run before the form opens
    const char* empresa;
    int quantidade;
    // Whether only Material is checked, with material typed in.
    bool soMaterial;
    const char* material;
    const char* mensagem;
    QMessageBox::Icon tipo;  // information or error dialog
};

class MensagensExecuta : public SupplyTest, public ::testing::WithParamInterface<CasoMensagem> {};

TEST_P(MensagensExecuta, ShowsItsMessageAndPrintsNothing) {
    const CasoMensagem& c = GetParam();
    // Reads the first character, so an empty preparo runs no script.
    if (*c.preparo) script(QString::fromUtf8(c.preparo));
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdEmpresa"), QString::fromUtf8(c.empresa));
    if (c.soMaterial) {
        ztest::click(form, QStringLiteral("chNotaEntrada"));
        ztest::click(form, QStringLiteral("chMaterial"));
        ztest::typeText(form, QStringLiteral("EdMaterial"), QString::fromUtf8(c.material));
    }
    form->ed_quantidade->setValue(c.quantidade);
    porta(work.filePath(QStringLiteral("porta.prn")));
    // Each case shows exactly one message, answered Ok.
    const QStringList vistos = executar({QMessageBox::Ok});
    ASSERT_EQ(vistos.size(), 1);
    EXPECT_EQ(vistos[0], QString::fromUtf8(c.mensagem));
    EXPECT_EQ(icones.value(0), c.tipo);
    // The refusal comes before anything is written, so the port file does not exist.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("porta.prn"))));
    EXPECT_TRUE(form->b_executa->isEnabled());
    EXPECT_FALSE(form->B_Cancela->isEnabled());
}

// Company 99 has no layout parameter; layout 1 loses its SQL, then is made inactive; quantity 0;
// material 999999 does not exist. The inactive message ends with a space, which is part of the
// expected text.
INSTANTIATE_TEST_SUITE_P(
    EmOrdem, MensagensExecuta,
    ::testing::Values(
        CasoMensagem{"SemLayout", "", "99", 1, true, "5001",
                     "É necessário informar Lay-Out de Etiqueta no cadastro de Parâmetros de Materiais !",
                     QMessageBox::Information},
        CasoMensagem{"SemSql", "UPDATE ZEPRA_VEN.LAYOUT_EXP SET SQL = NULL WHERE ID_LAYOUT_EXP = 1", "1", 1, true,
                     "5001",
                     "É necessário informar SQL da etiqueta no cadastro de Lay-Out de Exportação de Dados: \r"
                     "Verifique Lay-Out de Exportação : 1 - Etiqueta de Material (ZPL)",
                     QMessageBox::Information},
        CasoMensagem{"Inativo", "UPDATE ZEPRA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 1", "1", 1, true,
                     "5001", "O Layout (1) parametrizado nos Parametros Materiais está \"Inativo\" ! ",
                     QMessageBox::Critical},
        CasoMensagem{"QuantidadeInvalida", "", "1", 0, true, "5001", "Quantidade etiquetas inválida !",
                     QMessageBox::Critical},
        CasoMensagem{"SemMaterial", "", "1", 1, true, "999999", "Material não encontrado!",
                     QMessageBox::Information}),
    [](const auto& info) { return std::string(info.param.nome); });

// No option checked: the material query has no statement, the error reaches the error dialog; a
// material that is no number is refused saying so. The run does not start.
TEST_F(SupplyTest, MaterialQueryThatCannotOpenStartsNoRun) {
    const struct {
        bool material;
        const char* codigo;
        const char* mensagem;
        QMessageBox::Icon tipo;
    } casos[] = {{false, "", "No SQL statement available.", QMessageBox::Critical},
                 {true, "50x1", "Código de Material inválido: \"50x1\" não é um número!", QMessageBox::Information}};
    for (const auto& c : casos) {
        abrirFormulario();
        // Clears the only checked option. Without Material, nothing is checked and the material
        // query is left with no statement.
        ztest::click(form, QStringLiteral("chNotaEntrada"));
        if (c.material) {
            ztest::click(form, QStringLiteral("chMaterial"));
            ztest::typeText(form, QStringLiteral("EdMaterial"), QString::fromLatin1(c.codigo));
        }
        porta(work.filePath(QStringLiteral("porta.prn")));
        const QStringList vistos = executar({QMessageBox::Ok});
        ASSERT_EQ(vistos.size(), 1) << c.codigo;
        EXPECT_EQ(vistos[0], QString::fromUtf8(c.mensagem));
        EXPECT_EQ(icones.value(0), c.tipo);
        // No worker was created, so no run began, and the status label keeps its idle "-".
        EXPECT_EQ(form->worker(), nullptr);
        EXPECT_EQ(form->lblStatus->text(), QStringLiteral("-"));
        EXPECT_TRUE(form->b_executa->isEnabled());
        EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("porta.prn"))));
        // The screen is freed, so the next case starts from a new one.
        delete form;
        form = nullptr;
    }
}

TEST_F(SupplyTest, AnswerNoToTheConfirmationPrintsNothing) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("1"), QStringLiteral("5004"));
    porta(work.filePath(QStringLiteral("porta.prn")));
    // Answers the confirmation No.
    auto box = ztest::answerMessageBox(QMessageBox::No);
    ztest::click(form, QStringLiteral("b_executa"));
    ASSERT_TRUE(ztest::waitUntil([&] { return box->shown; }));
    QCoreApplication::processEvents();
    // The confirmation lists quantity ("1 etiqueta", singular), material code and name, and the
    // port path, with lines joined by CR.
    EXPECT_EQ(box->text, QStringLiteral("Confirma a emissão de etiquetas?\r\rQuantidade: 1 etiqueta\r"
                                        "Material: 5004 - Fita adesiva transparente 48 mm\rPorta: ") +
                             work.filePath(QStringLiteral("porta.prn")));
    EXPECT_EQ(box->icon, QMessageBox::Question);
    EXPECT_EQ(form->worker(), nullptr);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("-"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("porta.prn"))));
}

TEST_F(SupplyTest, CancelDuringALongRunStopsAfterTheCurrentLabel) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("1"), QStringLiteral("5004"));
    // 100000 labels keeps the run going long enough to cancel it part-way through.
    form->ed_quantidade->setValue(100000);
    porta(work.filePath(QStringLiteral("porta.prn")));
    ztest::answerMessageBox(QMessageBox::Yes);
    ztest::click(form, QStringLiteral("b_executa"));
    // Waiting for three labels makes sure the cancel arrives while labels are being sent.
    ASSERT_TRUE(ztest::waitUntil([this] { return form->Gauge1->value() >= 3; }));
    ztest::click(form, QStringLiteral("B_Cancela"));
    // The status changes at once on Cancela, while the worker is still finishing its current
    // label.
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processo Cancelado"));
    EXPECT_TRUE(form->b_executa->isEnabled());
    // The worker ends on its own thread; cont is only read after it has stopped.
    ASSERT_TRUE(ztest::waitUntil([this] { return !form->workerRunning(); }));
    QCoreApplication::processEvents();
    const int impressas = form->worker()->cont;
    EXPECT_LT(impressas, 100000);
    // A file port collects the run: every label printed before the cancel, and no other.
    EXPECT_EQ(contarZpl(lerArquivo(work.filePath(QStringLiteral("porta.prn")))), impressas);
    EXPECT_EQ(form->BarEtiquetasPanel1->text(),
              QStringLiteral("Quantidade de Etiquetas Impressas : ") + QString::number(impressas));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Processo Cancelado"));
    EXPECT_FALSE(form->property("zepraWorkerRunning").toBool());
}

// Closing during a run asks first: "No" leaves the run printing; "Yes" cancels it and closes the
// screen once the label in hand is done.
TEST_F(SupplyTest, ClosingDuringARunAsksWhetherToCancelIt) {
    abrirFormulario();
    soMaterial(form, QStringLiteral("1"), QStringLiteral("5004"));
    form->ed_quantidade->setValue(100000);
    porta(work.filePath(QStringLiteral("porta.prn")));
    ztest::answerMessageBox(QMessageBox::Yes);
    ztest::click(form, QStringLiteral("b_executa"));
    // The run is under way before the close.
    ASSERT_TRUE(ztest::waitUntil([this] { return form->Gauge1->value() >= 1; }));
    auto nao = ztest::answerMessageBox(QMessageBox::No);
    // Answering No keeps the screen open and the run going.
    form->close();  // the window's close box
    EXPECT_EQ(nao->text, QStringLiteral("Cancelar a emissão de etiquetas em andamento?"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->workerRunning());
    const int antes = form->Gauge1->value();
    // The gauge still moving shows the run went on after the No.
    ASSERT_TRUE(ztest::waitUntil([&] { return form->Gauge1->value() > antes; }));
    auto sim = ztest::answerMessageBox(QMessageBox::Yes);
    // Yes cancels the run. When close() returns, the screen is hidden and the worker has ended, so
    // the close waits for the label in hand.
    form->close();
    EXPECT_TRUE(sim->shown);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->workerRunning());
    EXPECT_LT(form->worker()->cont, 100000);
    // fim() reports that the run ended by cancel, not by completion.
    EXPECT_EQ(form->worker()->fim(), supply::FimExecucao::Cancelada);
}

// Closing the screen from inside the message its worker waits for (the host closes every window when
// a script step fails): the message closes, the worker ends, and the screen closes once it has. The
// close used to wait for the worker while the worker waited for the message, for ever.
TEST_F(SupplyTest, ClosingFromInsideTheWorkersMessageClosesOnceTheWorkerHasEnded) {
    // The same failing field as before, so the worker stops on an error message.
    script(QStringLiteral("UPDATE ZEPRA_VEN.LAYOUT_EXP_CAMPO SET TAMANHO = NULL WHERE ID_LAYOUT_EXP_CAMPO = 211"));
    abrirFormulario();
    soMaterial(form, QStringLiteral("2"), QStringLiteral("5002"));
    form->ed_quantidade->setValue(3);
    porta(work.filePath(QStringLiteral("campos.txt")));
    // Answers the confirmation Yes; the next modal is then the worker's error message.
    ztest::answerMessageBox(QMessageBox::Yes);
    QString mensagem;
    bool fechadaNaHora = true;
    ztest::whenModalShown([&](QWidget* w) {
        mensagem = qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text() : QString();
        form->close();
        // Right after close() inside the message, the screen is still visible because its worker
        // is waiting on that message.
        fechadaNaHora = !form->isVisible();  // it cannot close while the worker waits right here
    });
    ztest::click(form, QStringLiteral("b_executa"));
    // A long timeout, since the screen only closes after the worker has ended.
    ASSERT_TRUE(ztest::waitUntil([this] { return !form->isVisible(); }, 20000));
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Erro ao formatar campo do arquivo!"))) << mensagem.toStdString();
    EXPECT_FALSE(fechadaNaHora);
    EXPECT_FALSE(form->workerRunning());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no message left open, none at the end
}

// Invoice 2040 exists for two suppliers, so the exit rule opens a lookup limited to that number.
TEST_F(SupplyTest, SharedInvoiceNumberOpensTheRestrictedLookup) {
    abrirFormulario();
    int linhas = -1;
    QString sql;
    // The lookup shows itself before it turns modal: wait for it to be visible.
    QTimer espera;
    espera.setInterval(5);
    QObject::connect(&espera, &QTimer::timeout, [&] {
        auto* dlg = ui::F_PesquisaGlobal2;
        if (QApplication::activeModalWidget() != dlg) return;
        espera.stop();
        sql = dlg->Query.sqlText();
        linhas = dlg->Query.recordCount();
        // Finds the row with Chave 4 and moves the grid's current index to that query row before
        // OK, so OK takes that row.
        dlg->Query.locate(QStringLiteral("Chave"), rtl::Variant(4));
        dlg->DBGrid1->setCurrentIndex(dlg->DBGrid1->model()->index(dlg->Query.recNo(), 0));
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    espera.start();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("2040"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    ASSERT_TRUE(ztest::waitUntil([&] { return linhas >= 0 && !ui::F_PesquisaGlobal2->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(linhas, 2);
    EXPECT_TRUE(sql.contains(QStringLiteral(" AND N.NOTA_ENTRADA = 2040"))) << sql.toStdString();
    // The chosen key goes to vSeqNotaEntrada; vNotaEntrada and the flag stay 0.
    EXPECT_EQ(form->vSeqNotaEntrada, 4);
    EXPECT_EQ(form->vNotaEntrada, 0);
    EXPECT_EQ(form->vSeqNotaEntradaFlag, 0);
    EXPECT_EQ(form->lblNomeFornecedor->text(), QStringLiteral("Etiquetas & Rótulos Açaí ME"));
}

// With "Data Entrada" and "Nota Entrada" both checked the invoice must fall in the date range, when
// typed and in the lookup. Company 1: 1001 entered 20 days ago, 1002 15, 2040 10 and 8 (two suppliers).
TEST_F(SupplyTest, DateRangeAlsoBoundsTheInvoice) {
    abrirFormulario();
    ztest::click(form, QStringLiteral("chDataEntrada"));
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    ASSERT_TRUE(form->chDataEntrada->isChecked());
    escolherData(form->dtDataEntrada1, 16);
    // From 16 to 9 days ago: 1002 (15 days) and one of the 2040s (10 days) fall inside; 1001 (20)
    // and the other 2040 (8) do not.
    escolherData(form->dtDataEntrada2, 9);

    auto box = ztest::answerMessageBox(QMessageBox::Ok);
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    ASSERT_TRUE(ztest::waitUntil([&] { return box->shown; }));
    EXPECT_EQ(box->text, QStringLiteral("Nota de Entrada não encontrada!"));
    EXPECT_EQ(box->icon, QMessageBox::Information);
    // A refused invoice leaves no key.
    EXPECT_EQ(form->vSeqNotaEntrada, 0);

    // 2040 is shared, but only one of the two is in the range: resolved without a lookup.
    form->activateWindow();  // the screen gets the focus back from the closed message box
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("2040"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    // Only one 2040 is in range, so it resolves to key 3 without opening the lookup.
    ASSERT_TRUE(ztest::waitUntil([&] { return form->vSeqNotaEntrada == 3; }));
    EXPECT_EQ(form->lblNomeFornecedor->text(), QStringLiteral("Embalagens Paraná Ltda"));
    EXPECT_EQ(form->vNotaEntrada, 0);

    QString sql;
    QStringList notas;
    ztest::whenModalShown([&](QWidget* w) {
        auto* dlg = ui::F_PesquisaGlobal2;
        EXPECT_EQ(w, dlg);
        sql = dlg->Query.sqlText();
        for (dlg->Query.first(); !dlg->Query.eof(); dlg->Query.next()) notas << dlg->Query.field(0).asString();
        QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton);
    });
    ztest::click(form, QStringLiteral("b_NotaEntrada"));
    ASSERT_TRUE(ztest::waitUntil([&] { return !sql.isEmpty() && !ui::F_PesquisaGlobal2->isVisible(); }));
    const QString d1 = QDate::currentDate().addDays(-16).toString(QStringLiteral("dd/MM/yyyy"));
    const QString d2 = QDate::currentDate().addDays(-9).toString(QStringLiteral("dd/MM/yyyy"));
    // The lookup SQL carries the range as dd/MM/yyyy strings, followed by the company filter.
    EXPECT_TRUE(sql.contains(QStringLiteral("\n AND N.DATA_ENTRADA BETWEEN '%1' AND '%2'\n   AND N.CODIGO_EMPRESA = 1")
                                 .arg(d1, d2)))
        << sql.toStdString();
    notas.sort();
    EXPECT_EQ(notas, (QStringList{QStringLiteral("1002"), QStringLiteral("2040")}));
    // Cancelling the lookup leaves the key resolved before.
    EXPECT_EQ(form->vSeqNotaEntrada, 3);  // cancelling the lookup changes nothing
}

// Unchecking "Nota Entrada" clears the edit and the supplier; checked again without a new invoice,
// the screen shows none, and "&Etiquetas" prints none (not the invoice resolved before).
TEST_F(SupplyTest, AnInvoiceNoLongerShownIsNotPrinted) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    ASSERT_TRUE(ztest::waitUntil([&] { return form->vSeqNotaEntrada == 1; }));
    // Unchecking clears the edit and the supplier and disables the edit; the next click checks the
    // box again, empty.
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    EXPECT_EQ(form->EdNotaEntrada->text(), QString());
    EXPECT_EQ(form->lblNomeFornecedor->text(), QString());
    EXPECT_FALSE(form->EdNotaEntrada->isEnabled());
    ztest::click(form, QStringLiteral("chNotaEntrada"));
    form->ed_quantidade->setValue(0);
    porta(work.filePath(QStringLiteral("porta.prn")));
    // The empty invoice is refused, not replaced by the key resolved earlier.
    EXPECT_EQ(executar({QMessageBox::Ok}), QStringList{QStringLiteral("Nota de Entrada não encontrada ou não informada!")});
    EXPECT_EQ(form->vSeqNotaEntrada, 0);
    EXPECT_EQ(form->worker(), nullptr);
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("porta.prn"))));
}

// F3 in each edit opens its lookup on the default field with "Contendo"; the chosen row's key fills
// the edit and its exit rule names it.
TEST_F(SupplyTest, EachEditLooksUpItsKeyWithF3) {
    // Every material code, sorted and joined by spaces: what the unrestricted material lookup
    // should list.
    const QString todos = [] {
        db::Query q;
        q.sql() << QStringLiteral("SELECT CODIGO_MATERIAL FROM ZEPRA_MAT.MATERIAL ORDER BY 1");
        q.open();
        QStringList codigos;
        for (; !q.eof(); q.next()) codigos << q.field(0).asString();
        return codigos.join(QLatin1Char(' '));
    }();
    const struct {
        const char* nome;
        std::function<void(TF_EtiquetaCodigoBarraSuprimentos*)> preparo;
        const char* edit;
        // The first column of every listed row, sorted and joined by spaces.
        QString linhas;  // the first column of the rows listed, sorted
        const char* campo;
        // chave and valor locate the row to pick; textoEdit is the text the edit should then show.
        const char* chave;
        int valor;
        const char* textoEdit;
        QString legenda;
    } casos[] = {
        {"Empresa", nullptr, "EdEmpresa", "1 2 3", "Razão Social", "Código", 2, "2",
         "Frigorífico Zepra Filial Goiás Ltda"},
        {"Nota", nullptr, "EdNotaEntrada", "1001 1002 2040 2040 3101 3102", "Razão Social", "Chave", 2, "1002",
         "Química Limpeza São Paulo Ltda"},
        {"MaterialDaNota",
         [](TF_EtiquetaCodigoBarraSuprimentos* f) {
             ztest::typeText(f, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
             QTest::keyClick(f->EdNotaEntrada, Qt::Key_Tab);
             // Waits for the invoice to resolve, so the material lookup is limited to its items.
             ztest::waitUntil([f] { return f->vSeqNotaEntrada == 1; });
             ztest::click(f, QStringLiteral("chMaterial"));
         },
         "EdMaterial", "5001 5002 5009", "Material", "Código", 5009, "5009", "Bobina de filme stretch"},
        {"TodoMaterial",
         [](TF_EtiquetaCodigoBarraSuprimentos* f) {
             ztest::click(f, QStringLiteral("chNotaEntrada"));
             ztest::click(f, QStringLiteral("chMaterial"));
         },
         "EdMaterial", todos, "Material", "Código", 5003, "5003", "Etiqueta térmica 100x150 mm"},
    };
    for (const auto& c : casos) {
        abrirFormulario();
        // A null preparo leaves the screen as it opens.
        if (c.preparo) c.preparo(form);
        QString sql, campo, operador;
        QStringList linhas;
        bool escolhido = false;
        ztest::whenModalShown([&](QWidget* w) {
            auto* dlg = ui::F_PesquisaGlobal2;
            EXPECT_EQ(w, dlg);
            sql = dlg->Query.sqlText();
            for (dlg->Query.first(); !dlg->Query.eof(); dlg->Query.next()) linhas << dlg->Query.field(0).asString();
            campo = dlg->ComboBox1->currentText();
            operador = dlg->ComboBox2->currentText();
            // locate positions the query on the key's row; the grid index is set to that row so OK
            // picks it.
            EXPECT_TRUE(dlg->Query.locate(QString::fromUtf8(c.chave), rtl::Variant(c.valor)));
            dlg->DBGrid1->setCurrentIndex(dlg->DBGrid1->model()->index(dlg->Query.recNo(), 0));
            QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
            escolhido = true;
        });
        ztest::keyClick(form, QString::fromLatin1(c.edit), Qt::Key_F3);
        ASSERT_TRUE(ztest::waitUntil([&] { return escolhido && !ui::F_PesquisaGlobal2->isVisible(); })) << c.nome;
        QCoreApplication::processEvents();
        // The marker checked here sits at the start of each lookup's select statement.
        EXPECT_TRUE(sql.contains(QStringLiteral("SELECT /*PRG#7786*/ "))) << sql.toStdString();
        linhas.sort();
        EXPECT_EQ(linhas.join(QLatin1Char(' ')), c.linhas) << c.nome;
        EXPECT_EQ(campo, QString::fromUtf8(c.campo)) << c.nome;
        EXPECT_EQ(operador, QStringLiteral("Contendo")) << c.nome;
        EXPECT_EQ(ztest::find<QLineEdit>(form, QString::fromLatin1(c.edit))->text(), QString::fromLatin1(c.textoEdit))
            << c.nome;
        // The label the edit's exit rule fills: company name, material name, or otherwise the
        // supplier.
        const QLabel* legenda = QString::fromLatin1(c.edit) == QStringLiteral("EdEmpresa") ? form->lblNomeEmpresa
                                : QString::fromLatin1(c.edit) == QStringLiteral("EdMaterial") ? form->lblNomeMaterial
                                                                                               : form->lblNomeFornecedor;
        EXPECT_EQ(legenda->text(), c.legenda) << c.nome;
        // The screen is freed, so each case starts from a new one.
        delete form;
        form = nullptr;
    }
}

namespace {
// Counts the statements sent whose text holds a marker.
struct ContadorDeComandos : db::StatementObserver {
    // Registers itself as the statement observer for as long as it lives and unregisters on
    // destruction. vezes is atomic because statements may be sent from a thread other than the
    // test's.
    explicit ContadorDeComandos(QString m) : marcador(std::move(m)) { db::setStatementObserver(this); }
    ~ContadorDeComandos() override { db::setStatementObserver(nullptr); }
    void statementSent(const QString&, const QString& sql, const QList<QPair<QString, rtl::Variant>>&) override {
        if (sql.contains(marcador)) ++vezes;
    }
    QString marcador;
    std::atomic<int> vezes{0};
};
}  // namespace

// Leaving an edit runs its exit rule once.
TEST_F(SupplyTest, LeavingAnEditRunsItsExitRuleOnce) {
    abrirFormulario();
    const struct {
        const char* edit;
        const char* texto;
        const char* marcador;  // a piece of the exit rule's statement
    } casos[] = {{"EdNotaEntrada", "1001", "COUNT(1) OVER() NOTAS"}, {"EdEmpresa", "2", "razao_social"}};
    for (const auto& c : casos) {
        ContadorDeComandos contador(QString::fromLatin1(c.marcador));
        ztest::typeText(form, QString::fromLatin1(c.edit), QString::fromLatin1(c.texto));
        ztest::keyClick(form, QString::fromLatin1(c.edit), Qt::Key_Tab);
        // A predicate that is never true makes this a plain 200 ms wait, enough for queued steps
        // to run.
        ztest::waitUntil([] { return false; }, 200);  // every queued step has run
        // A second run of the exit rule would make this 2.
        EXPECT_EQ(contador.vezes.load(), 1) << c.edit;
    }
    EXPECT_EQ(form->vSeqNotaEntrada, 1);
    EXPECT_EQ(form->lblNomeEmpresa->text(), QStringLiteral("Frigorífico Zepra Filial Goiás Ltda"));
}

// A run reads its layout once, not once a label (the list, a field layout's records and fields), and
// its worker waits for the screen only at its start and end: the counters are posted. Template
// (company 1, one record) and field (company 2, three records) layouts.
TEST_F(SupplyTest, ARunReadsItsLayoutOnceAndPostsItsCounters) {
    abrirFormulario();
    // Counts the layout list statements and the field reads; the counters are atomic because the
    // worker sends statements from its own thread.
    struct Leituras : db::StatementObserver {
        Leituras() { db::setStatementObserver(this); }
        ~Leituras() override { db::setStatementObserver(nullptr); }
        void statementSent(const QString&, const QString& sql, const QList<QPair<QString, rtl::Variant>>&) override {
            // lista counts the layout list statement; campos counts reads of a field layout's
            // fields.
            if (sql.contains(QStringLiteral("ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP"))) ++lista;
            if (sql.contains(QStringLiteral("FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO"))) ++campos;
        }
        std::atomic<int> lista{0};
        std::atomic<int> campos{0};
    };
    const struct {
        const char* empresa;
        int registros;
    } casos[] = {{"1", 0}, {"2", 3}};
    const int etiquetas = 60;
    for (const auto& c : casos) {
        soMaterial(form, QString::fromLatin1(c.empresa), QStringLiteral("5002"));
        form->ed_quantidade->setValue(etiquetas);
        porta(work.filePath(QStringLiteral("porta.prn")));
        Leituras leituras;
        // handOvers counts hand-overs between threads. At most 4 for 60 labels shows the counters
        // are posted, not handed over once per label.
        const long long antes = app::Thread::handOvers();
        EXPECT_TRUE(executar().isEmpty()) << c.empresa;
        EXPECT_EQ(form->worker()->cont, etiquetas) << c.empresa;
        EXPECT_LE(app::Thread::handOvers() - antes, 4) << c.empresa;
        // Two reads: "&Etiquetas" checks the layout once, then the run reads it once.
        EXPECT_EQ(leituras.lista.load(), 2) << c.empresa;  // "&Etiquetas" checks the layout, the run reads it
        EXPECT_EQ(leituras.campos.load(), c.registros) << c.empresa;
        EXPECT_EQ(form->BarEtiquetasPanel1->text(), QStringLiteral("Quantidade de Etiquetas Impressas : 60")) << c.empresa;
        EXPECT_EQ(form->Gauge1->value(), etiquetas) << c.empresa;
        // Puts the option boxes back as a new screen has them, since soMaterial clicks the same
        // two again in the next pass.
        ztest::click(form, QStringLiteral("chMaterial"));
        ztest::click(form, QStringLiteral("chNotaEntrada"));
    }
}

// The toolbar buttons take no focus: an invoice typed and not left is resolved by "&Etiquetas"
// itself before it counts, so the run prints the invoice the edit shows.
TEST_F(SupplyTest, TypedInvoiceIsResolvedByTheEmissionButton) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    form->ed_quantidade->setValue(1);
    FifoLeitor fifo(work.filePath(QStringLiteral("porta.fifo")));
    porta(fifo.caminho());
    // Focus stays in the edit; the toolbar buttons take none, so no exit rule runs before the
    // button itself resolves the invoice.
    form->EdNotaEntrada->setFocus();
    EXPECT_TRUE(executar().isEmpty());
    EXPECT_EQ(form->vSeqNotaEntrada, 1);
    EXPECT_EQ(form->lblNomeFornecedor->text(), QStringLiteral("Embalagens Paraná Ltda"));
    // confirmacao holds the confirmation text. Quantity 1 over invoice 1001's three items gives "3
    // etiquetas".
    EXPECT_TRUE(confirmacao.contains(QStringLiteral("\rQuantidade: 3 etiquetas\rNota Entrada: 1001 - Embalagens Paraná Ltda\r")))
        << confirmacao.toStdString();
    EXPECT_EQ(contarZpl(fifo.dados()), 3);
}

// An invoice resolved before and then typed over with a number that does not exist: the supplier
// and the key go, and "&Etiquetas" refuses the number shown instead of printing the earlier invoice.
TEST_F(SupplyTest, InvoiceNotFoundForgetsTheOneResolvedBefore) {
    abrirFormulario();
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("1001"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    ASSERT_TRUE(ztest::waitUntil([&] { return form->vSeqNotaEntrada == 1; }));
    auto box = ztest::answerMessageBox(QMessageBox::Ok);
    // 99999 is no invoice, so the lookup fails and the earlier key is dropped.
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("99999"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    ASSERT_TRUE(ztest::waitUntil([&] { return box->shown; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text, QStringLiteral("Nota de Entrada não encontrada!"));
    EXPECT_EQ(form->vSeqNotaEntrada, 0);
    EXPECT_EQ(form->lblNomeFornecedor->text(), QString());
    porta(work.filePath(QStringLiteral("porta.prn")));
    EXPECT_EQ(executar({QMessageBox::Ok}), QStringList{QStringLiteral("Nota de Entrada não encontrada!")});
    // The edit keeps the number typed, not the earlier invoice.
    EXPECT_EQ(form->EdNotaEntrada->text(), QStringLiteral("99999"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("porta.prn"))));
}

TEST_F(SupplyTest, InvoiceWithoutItemsIsNotFound) {
    abrirFormulario();
    auto box = ztest::answerMessageBox(QMessageBox::Ok);
    // Invoice 3100 has no items, so it counts as not found.
    ztest::typeText(form, QStringLiteral("EdNotaEntrada"), QStringLiteral("3100"));
    QTest::keyClick(form->EdNotaEntrada, Qt::Key_Tab);
    EXPECT_TRUE(ztest::waitUntil([&] { return box->shown; }));
    EXPECT_EQ(box->text, QStringLiteral("Nota de Entrada não encontrada!"));
}

// ---- the modal opening's clock check ----

class ClockCheck : public SupplyTest, public ::testing::WithParamInterface<std::pair<double, bool>> {};

TEST_P(ClockCheck, RefusesMoreThanThreeHoursEitherWay) {
    const auto [diferenca, aceita] = GetParam();
    // Both clocks are replaced and counted in days: the server at noon of a fixed day, local time
    // offset by diferenca. 0.125 day is three hours.
    const double servidor = rtl::EncodeDate(2026, 12, 15) + 0.5;
    supply::RelogioServidor() = [servidor] { return servidor; };
    supply::RelogioLocal() = [servidor, d = diferenca] { return servidor + d; };
    bool mostrado = false;
    QString texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> criado;
    bool existia = false;
    // A message box is recorded and answered Ok; any other modal is the screen itself, which
    // Escape closes.
    ztest::whenModalShown([&](QWidget* w) {
        criado = supply::F_EtiquetaCodigoBarraSuprimentos;
        existia = !criado.isNull();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texto = box->text();
            icone = box->icon();
            box->button(QMessageBox::Ok)->click();
        } else {
            mostrado = w->objectName() == QStringLiteral("F_EtiquetaCodigoBarraSuprimentos");
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    supply::Ex_F_EtiquetaCodigoBarraSuprimentos(true);
    // Restores the real clocks for later tests.
    supply::RelogioServidor() = [] { return zepra::DataHoraServidor(); };
    supply::RelogioLocal() = [] { return rtl::Now(); };
    EXPECT_EQ(mostrado, aceita);
    EXPECT_EQ(texto, aceita ? QString() : QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
    EXPECT_EQ(icone, aceita ? QMessageBox::NoIcon : QMessageBox::Warning);
    EXPECT_TRUE(existia);
    // The screen existed when the first modal showed, and is freed afterwards, whether it was
    // shown or not.
    EXPECT_TRUE(criado.isNull());  // created, then freed whether shown or not
}

// Exactly three hours either way and zero are accepted. One second more (1/86400 of a day) either
// way is refused, and so are twelve hours.
INSTANTIATE_TEST_SUITE_P(Relogio, ClockCheck,
                         ::testing::Values(std::pair{0.125, true}, std::pair{-0.125, true}, std::pair{0.0, true},
                                           std::pair{0.125 + 1.0 / 86400, false},
                                           std::pair{-0.125 - 1.0 / 86400, false}, std::pair{0.5, false}));

TEST_F(SupplyTest, NonModalOpeningsStayUntilReleased) {
    supply::Ex_F_EtiquetaCodigoBarraSuprimentos(false);
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> primeiro = supply::F_EtiquetaCodigoBarraSuprimentos;
    supply::Ex_F_EtiquetaCodigoBarraSuprimentos(false);
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> segundo = supply::F_EtiquetaCodigoBarraSuprimentos;
    // Each non-modal opening makes a new screen, and both stay visible.
    EXPECT_NE(primeiro, segundo);
    EXPECT_TRUE(primeiro && primeiro->isVisible());
    EXPECT_TRUE(segundo && segundo->isVisible());
    primeiro->close();
    // close() only hides a non-modal screen; the object lives on.
    EXPECT_TRUE(primeiro);  // closing hides it
    supply::LiberarFormularios();
    // LiberarFormularios frees every screen opened this way.
    EXPECT_FALSE(primeiro);
    EXPECT_FALSE(segundo);
}
