// The host's script runner against real widgets: steps act through real key and mouse events,
// keep running inside modal loops, answer message boxes, and stop with the failing line.

#include "host/script_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEventLoop>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct ParseCase {
    const char* text;
    const char* error;  // nullptr: parses
};

TEST(ParseScript, ReadsStepsAndRejectsMalformedLinesWithTheirNumber) {
    const ParseCase cases[] = {
        {"set EdEmpresa 12", nullptr},
        {"  # a comment\n\nclick b_executa", nullptr},
        {"expect lblNomeEmpresa EMPRESA DEMO LTDA", nullptr},
        {"answer Yes", nullptr},
        {"wait-idle\nquit", nullptr},
        {"fly b_executa", "1: unknown step 'fly'"},
        {"# x\nclick", "2: 'click' needs a widget name"},
        {"key EdEmpresa", "1: 'key' needs a value"},
        {"answer Maybe", "1: answer takes Yes, No or OK"},
        {"grab", "1: 'grab' needs a value"},
        {"\n\nquit now", "3: unexpected text after 'quit'"},
        {"expect qt_msgbox_label \"a\\qb\"", "1: unknown escape in a quoted text"},
        {"expect qt_msgbox_label \"a\\\"", "1: unknown escape in a quoted text"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error) {
            try {
                host::parseScript(QString::fromUtf8(c.text));
                ADD_FAILURE() << "parsed";
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_NO_THROW(host::parseScript(QString::fromUtf8(c.text)));
        }
    }
    const auto steps = host::parseScript(QStringLiteral("\n# c\nexpect lblStatus Processo  Cancelado\r\n"));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].verb, QStringLiteral("expect"));
    EXPECT_EQ(steps[0].name, QStringLiteral("lblStatus"));
    EXPECT_EQ(steps[0].text, QStringLiteral("Processo  Cancelado"));  // inner blanks kept

    // Quoted texts keep their end blanks and carry carriage returns; anything else stays as written.
    const struct {
        const char* line;
        const char* text;
    } quoted[] = {
        {"expect L \"Inativo\" ! \"", "Inativo\" ! "},
        {"expect L \"a: \\rb\"", "a: \rb"},
        {"set L \"\\\"x\\\\y\\n\\t\"", "\"x\\y\n\t"},
        {"expect L \"\"", ""},
        {"expect L \"", "\""},
        {"expect L O \"Inativo\" !", "O \"Inativo\" !"},
        {"key L \"", "\""},
    };
    for (const auto& q : quoted) {
        SCOPED_TRACE(q.line);
        const auto parsed = host::parseScript(QString::fromUtf8(q.line));
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].text, QString::fromUtf8(q.text));
    }
}

// A small screen: an edit, a check box, a combo, a spin box and a button that asks a question and
// then opens a modal dialog of its own.
class Screen : public QDialog {
public:
    Screen() {
        setObjectName(QStringLiteral("Screen"));
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("EdNome"));
        check = new QCheckBox(QStringLiteral("Material"), this);
        check->setObjectName(QStringLiteral("chMaterial"));
        combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("ComboBox1"));
        combo->addItems({QStringLiteral("PRN"), QStringLiteral("TSPRN"), QStringLiteral("LPT1")});
        spin = new QSpinBox(this);
        spin->setObjectName(QStringLiteral("ed_quantidade"));
        spin->setValue(1);
        date = new QDateEdit(QDate(2026, 3, 14), this);
        date->setObjectName(QStringLiteral("dtData"));
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        layout->addWidget(date);
        answer = new QLabel(QStringLiteral("-"), this);
        answer->setObjectName(QStringLiteral("lblStatus"));
        auto* ask = new QPushButton(QStringLiteral("&Etiquetas"), this);
        ask->setObjectName(QStringLiteral("b_executa"));
        // Two message boxes in one click: a question, then a message.
        auto* twice = new QPushButton(QStringLiteral("&Dois"), this);
        twice->setObjectName(QStringLiteral("b_dois"));
        layout->addWidget(twice);
        connect(twice, &QPushButton::clicked, this, [this] {
            if (QMessageBox::question(this, QStringLiteral("Q"), QStringLiteral("Confirma?")) != QMessageBox::Yes) return;
            QMessageBox::information(this, QStringLiteral("I"), QStringLiteral("Quantidade etiquetas inválida !"));
            answer->setText(QStringLiteral("avisado"));
        });
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(check), static_cast<QWidget*>(combo),
                           static_cast<QWidget*>(spin), static_cast<QWidget*>(answer), static_cast<QWidget*>(ask)}) {
            layout->addWidget(w);
        }
        connect(ask, &QPushButton::clicked, this, [this] {
            const auto r = QMessageBox::question(this, QStringLiteral("Q"), QStringLiteral("Confirma?"));
            answer->setText(r == QMessageBox::Yes ? QStringLiteral("sim") : QStringLiteral("nao"));
            if (r != QMessageBox::Yes) return;
            QDialog inner(this);
            inner.setObjectName(QStringLiteral("Inner"));
            auto* innerEdit = new QLineEdit(&inner);
            innerEdit->setObjectName(QStringLiteral("Word_Search"));
            auto* ok = new QPushButton(QStringLiteral("&OK"), &inner);
            ok->setObjectName(QStringLiteral("B_OK"));
            auto* l = new QVBoxLayout(&inner);
            l->addWidget(innerEdit);
            l->addWidget(ok);
            connect(ok, &QPushButton::clicked, &inner, &QDialog::accept);
            if (inner.exec() == QDialog::Accepted) answer->setText(innerEdit->text());
        });
    }
    QLineEdit* edit;
    QCheckBox* check;
    QComboBox* combo;
    QSpinBox* spin;
    QDateEdit* date;
    QLabel* answer;
};

// Runs the script against a modal Screen the way the host runs it against the plug-in's screen.
std::unique_ptr<host::ScriptRunner> runAgainstScreen(const QString& script, Screen& screen) {
    auto runner = std::make_unique<host::ScriptRunner>(host::parseScript(script));
    runner->timeoutMs = 3000;
    QObject::connect(runner.get(), &host::ScriptRunner::done, &screen, [&screen, r = runner.get()] {
        if (r->failed()) QTimer::singleShot(0, &screen, [&screen] { screen.reject(); });
    });
    runner->start();
    screen.exec();
    return runner;
}

// Runs the script against a Screen shown without a modal loop (the host's --modeless).
std::unique_ptr<host::ScriptRunner> runAgainstShownScreen(const QString& script, Screen& screen) {
    auto runner = std::make_unique<host::ScriptRunner>(host::parseScript(script));
    runner->timeoutMs = 3000;
    QEventLoop loop;
    QObject::connect(runner.get(), &host::ScriptRunner::done, &loop, &QEventLoop::quit);
    screen.show();
    runner->start();
    loop.exec();
    return runner;
}

TEST(ScriptRunner, DrivesWidgetsThroughModalLoopsAndQuits) {
    Screen screen;
    const auto runner = runAgainstScreen(QStringLiteral(
                                             "set EdNome abc def\n"
                                             "check chMaterial\n"
                                             "select ComboBox1 LPT1\n"
                                             "set ed_quantidade 15\n"
                                             "set dtData 27/02/2025\n"
                                             "answer Yes\n"
                                             "click b_executa\n"
                                             "set Word_Search achado\n"
                                             "click B_OK\n"
                                             "expect lblStatus achado\n"
                                             "expect EdNome abc def\n"
                                             "quit\n"),
                                         screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
    EXPECT_TRUE(runner->quitRequested());
    EXPECT_EQ(screen.edit->text(), QStringLiteral("abc def"));
    EXPECT_TRUE(screen.check->isChecked());
    EXPECT_EQ(screen.combo->currentText(), QStringLiteral("LPT1"));
    EXPECT_EQ(screen.spin->value(), 15);
    EXPECT_EQ(screen.date->date(), QDate(2025, 2, 27));
    EXPECT_EQ(screen.answer->text(), QStringLiteral("achado"));
    EXPECT_EQ(screen.result(), QDialog::Rejected);  // closed by Esc
}

// Portuguese words are typed as a user types them: accented letters, cedilla and capitals arrive as
// key presses with their text, in an edit, an editable combo and through a key step.
TEST(ScriptRunner, TypesAccentedLetters) {
    Screen screen;
    screen.combo->setEditable(true);
    const auto runner = runAgainstScreen(QStringLiteral("set EdNome Emissão ção ÇÃO Ü€\n"
                                                        "set ComboBox1 Conferência Física\n"
                                                        "key EdNome é\n"
                                                        "expect EdNome Emissão ção ÇÃO Ü€é\n"
                                                        "quit\n"),
                                         screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
    EXPECT_EQ(screen.edit->text(), QStringLiteral("Emissão ção ÇÃO Ü€é"));
    EXPECT_EQ(screen.combo->currentText(), QStringLiteral("Conferência Física"));
}

// A picture of the screen as it is at that step, for the documentation.
TEST(ScriptRunner, GrabSavesAPictureOfTheScreen) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tela.png"));
    Screen screen;
    const auto runner = runAgainstScreen(QStringLiteral("set EdNome visto\ngrab %1\nquit\n").arg(file), screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), screen.frameGeometry().size() * screen.devicePixelRatio());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 8) << "the window's controls are in the picture";

    const auto unwritable = runAgainstScreen(QStringLiteral("grab %1\nquit\n").arg(dir.filePath("nada/x.png")), screen);
    EXPECT_TRUE(unwritable->error().startsWith(QStringLiteral("script:1: grab : cannot write ")))
        << unwritable->error().toStdString();
}

TEST(ScriptRunner, AnswerNoReachesTheQuestion) {
    Screen screen;
    const auto runner = runAgainstScreen(QStringLiteral("answer No\nclick b_executa\nexpect lblStatus nao\nquit\n"), screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
    EXPECT_EQ(screen.answer->text(), QStringLiteral("nao"));
}

TEST(ScriptRunner, EachMessageBoxTakesTheAnswerArmedBeforeIt) {
    Screen screen;
    // The second answer is armed while the question is still open; a box already waiting takes it at once.
    const auto runner = runAgainstScreen(QStringLiteral("answer Yes\nclick b_dois\nanswer OK\nexpect lblStatus avisado\nquit\n"),
                                         screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
    EXPECT_EQ(screen.answer->text(), QStringLiteral("avisado"));
}

// A screen opened without a modal loop keeps being found once a message box it opened has closed
// and no window is active any more.
TEST(ScriptRunner, DrivesANonModalScreenAfterAMessageBox) {
    Screen screen;
    const auto runner = runAgainstShownScreen(
        QStringLiteral("answer No\nclick b_executa\nexpect lblStatus nao\nset EdNome depois\nquit\n"), screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
    EXPECT_EQ(screen.answer->text(), QStringLiteral("nao"));
    EXPECT_EQ(screen.edit->text(), QStringLiteral("depois"));
}

// An edit's exit rule runs on its focus-out, which the focus change of a Tab sends only while the
// window is active. Once a message box has closed, the screen is the active window again.
TEST(ScriptRunner, TabLeavesAnEditAfterAMessageBoxClosed) {
    Screen screen;
    struct Saida : QObject {
        QLabel* label = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() == Qt::TabFocusReason) {
                label->setText(QStringLiteral("saiu"));
            }
            return false;
        }
    } saida;
    saida.label = screen.answer;
    screen.edit->installEventFilter(&saida);
    const auto runner = runAgainstScreen(
        QStringLiteral("answer No\nclick b_executa\nexpect lblStatus nao\nkey EdNome Tab\nexpect lblStatus saiu\nquit\n"),
        screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
}

// While a window without a modal loop is in front of a screen shown without one (a question the
// screen asks while its run goes on behind), the screen's own controls are still found; a status
// bar shows only its visible panels.
TEST(ScriptRunner, FindsTheScreenBehindANonModalWindowAndReadsShownPanels) {
    Screen screen;
    auto* barra = new QStatusBar(&screen);
    barra->setObjectName(QStringLiteral("BarEtiquetas"));
    barra->addWidget(new QLabel(QStringLiteral("A: 1"), barra));
    auto* oculto = new QLabel(QStringLiteral("B: 2"), barra);
    barra->addWidget(oculto);
    oculto->hide();
    screen.layout()->addWidget(barra);
    QDialog pergunta;  // a window of its own, not a child of the screen
    pergunta.setObjectName(QStringLiteral("Pergunta"));
    auto* pular = new QPushButton(QStringLiteral("&Pular"), &pergunta);
    pular->setObjectName(QStringLiteral("B_Pular"));
    QObject::connect(pular, &QPushButton::clicked, &pergunta, [&] {
        screen.answer->setText(QStringLiteral("pulou ") + screen.edit->text());
        pergunta.close();
    });
    auto* abrir = new QPushButton(QStringLiteral("&Abrir"), &screen);
    abrir->setObjectName(QStringLiteral("b_abrir"));
    screen.layout()->addWidget(abrir);
    QObject::connect(abrir, &QPushButton::clicked, &pergunta, [&] {
        pergunta.show();
        pergunta.activateWindow();
    });
    const auto runner = runAgainstShownScreen(QStringLiteral("click b_abrir\n"
                                                             "expect Pergunta\n"
                                                             "set EdNome atras\n"
                                                             "click B_Pular\n"
                                                             "expect lblStatus pulou atras\n"
                                                             "expect BarEtiquetas A: 1\n"
                                                             "quit\n"),
                                              screen);
    EXPECT_FALSE(runner->failed()) << runner->error().toStdString();
}

TEST(ScriptRunner, AWrongExpectStopsWithItsLineNumber) {
    Screen screen;
    const auto runner = runAgainstScreen(QStringLiteral("set EdNome x\n# comment\nexpect EdNome y\nquit\n"), screen);
    ASSERT_TRUE(runner->failed());
    EXPECT_EQ(runner->error(), QStringLiteral("script:3: expect EdNome: shows \"x\", expected \"y\""));
    EXPECT_FALSE(runner->quitRequested());
}

TEST(ScriptRunner, AMissingWidgetTimesOut) {
    Screen screen;
    const auto runner = runAgainstScreen(QStringLiteral("click b_nada\n"), screen);
    ASSERT_TRUE(runner->failed());
    EXPECT_EQ(runner->error(), QStringLiteral("script:1: click b_nada: timed out waiting for 'b_nada'"));
}

}  // namespace
