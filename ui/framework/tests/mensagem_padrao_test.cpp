// The standard message dialog: trimmed text, Ok only, no way out but Ok, and the error sound by
// the flag (the sound file from the settings, the beep when it is missing).

#include "platform/app/application.h"
#include "testing/helpers.h"
#include "ui/framework/U_MensagemPadrao.h"
#include "ui/framework/sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The settings file points the error sound at a file in a folder of the test's own.
class SoundSettings : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString ini = dir_.filePath(QStringLiteral("etiquetas.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The settings name the full path of Erro.wav in the test's own folder, but the file
        // itself is not created here; each test decides whether it exists.
        f.write("[sound]\nerror_file=" + soundFile().toUtf8() + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // GoogleTest runs global environments before any test, so this variable is already set
        // when each fixture builds its app::Application.
        qputenv("ZEPRA_SETTINGS", ini.toUtf8());
    }
    static QString soundFile() { return QDir(dir_.path()).filePath(QStringLiteral("Erro.wav")); }

private:
    // Static so that soundFile() can be called from tests without an instance; QTemporaryDir
    // deletes the folder when it is destroyed at program exit.
    static QTemporaryDir dir_;
};
QTemporaryDir SoundSettings::dir_;
// GoogleTest takes ownership of the environment, so the object created with new is never deleted
// here.
[[maybe_unused]] auto* const soundSettings = ::testing::AddGlobalTestEnvironment(new SoundSettings);

// Records what the dialog asks to play instead of playing audio, so the tests can count file plays
// and beeps.
class CountingSink : public ui::SoundSink {
public:
    void playFile(const QString& path) override {
        if (failing) {
            // Simulates a player that cannot play; the last test expects the dialog to appear
            // anyway and no beep to be used as a fallback.
            throw std::runtime_error("no audio device");
        }
        played << path;
    }
    void beep() override { ++beeps; }

    QStringList played;
    int beeps = 0;
    bool failing = false;
};

// The defaults are the opposite of what a correct dialog shows (Ok hidden, Sim and Não visible,
// both closes succeeded), so a callback that never runs fails every check.
struct Seen {
    bool shown = false;
    QString text;
    QFont font;
    QColor color;
    bool okVisible = false, simVisible = true, naoVisible = true;
    bool closedByCloseEvent = true, closedByEsc = true;
    QString title;
    Qt::WindowFlags flags;
    QSize size;
};

class MensagemPadraoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink outlives the dialog only for the test's duration; TearDown clears it so no
        // pointer to this fixture's sink is left behind.
        ui::setSoundSink(&sink);
        // Each test starts with the sound file absent and creates it only when it needs it.
        QFile::remove(SoundSettings::soundFile());
    }
    void TearDown() override { ui::setSoundSink(nullptr); }

    // Shows the message, records what the dialog shows, tries to leave it without Ok, then presses Enter.
    Seen exibir(const QString& text, int fontSize, bool sound) {
        Seen seen;
        // The callback receives the modal widget while ExibirMensagemPadrao is still blocked
        // inside it.
        ztest::whenModalShown([&seen](QWidget* w) {
            auto* d = qobject_cast<ui::TF_MensagemPadrao*>(w);
            ASSERT_NE(d, nullptr);
            seen.shown = true;
            seen.text = d->lblMsg->text();
            seen.font = d->lblMsg->font();
            seen.color = d->lblMsg->palette().color(QPalette::WindowText);
            seen.okVisible = d->btnOk->isVisible();
            seen.simVisible = d->btnSim->isVisible();
            seen.naoVisible = d->btnNao->isVisible();
            seen.title = d->windowTitle();
            seen.flags = d->windowFlags();
            seen.size = d->size();
            // Tries both other ways out, the close event and Escape, and records whether the
            // dialog was still visible after each.
            d->close();
            seen.closedByCloseEvent = !d->isVisible();
            QTest::keyClick(d, Qt::Key_Escape);
            seen.closedByEsc = !d->isVisible();
            // Enter on Ok is the only exit this helper uses, so the dialog must close on it for
            // ExibirMensagemPadrao to return.
            QTest::keyClick(d->btnOk, Qt::Key_Return);
        });
        ui::ExibirMensagemPadrao(text, fontSize, sound);
        return seen;
    }

    app::Application app;
    CountingSink sink;
};

TEST_F(MensagemPadraoTest, ShowsTheTrimmedMessageWithItsInnerLineBreaks) {
    struct Case {
        const char* name;
        QString in;
        QString shown;
    };
    // Blanks, line breaks and control characters are removed at both ends, inner CRLF becomes LF
    // ("Linha 1\r\nLinha 2" gives "Linha 1\nLinha 2"), markup stays literal, and an all-blank
    // message becomes empty.
    const Case cases[] = {
        {"blanks", QStringLiteral("   Etiqueta sem layout   "), QStringLiteral("Etiqueta sem layout")},
        {"line breaks around", QStringLiteral("\r\n\r\nFalha na impressão\r\n"), QStringLiteral("Falha na impressão")},
        {"tabs and controls", QStringLiteral("\t\x01 Caixa 12 \x1f\n"), QStringLiteral("Caixa 12")},
        {"inner breaks kept", QStringLiteral(" Linha 1\r\nLinha 2\nLinha 3 \r\n"),
         QStringLiteral("Linha 1\nLinha 2\nLinha 3")},
        {"markup is text", QStringLiteral("<b>Lote</b> 5"), QStringLiteral("<b>Lote</b> 5")},
        {"empty", QStringLiteral(" \r\n "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = exibir(c.in, 14, false);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, c.shown);
        // Each message has a dialog of its own, released once pending events are handled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int left = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            left += qobject_cast<ui::TF_MensagemPadrao*>(w) != nullptr;
        }
        EXPECT_EQ(left, 0);
    }
}

TEST_F(MensagemPadraoTest, LooksAsTheStandardDialogAndOnlyOkCloses) {
    const Seen seen = exibir(QStringLiteral("Impressora desligada"), 18, false);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Mensagem"));
    EXPECT_EQ(seen.font.pointSize(), 18);
    EXPECT_TRUE(seen.font.bold());
    EXPECT_EQ(seen.font.family(), QStringLiteral("Verdana"));
    EXPECT_EQ(seen.color, QColor(Qt::red));
    EXPECT_TRUE(seen.okVisible);
    EXPECT_FALSE(seen.simVisible);
    EXPECT_FALSE(seen.naoVisible);
    EXPECT_EQ(seen.size, QSize(710, 295));
    EXPECT_TRUE(seen.flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(seen.flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(seen.flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(seen.closedByCloseEvent);
    EXPECT_FALSE(seen.closedByEsc);
}

TEST_F(MensagemPadraoTest, TheDialogHasThreeAnswersWithTheirModalResults) {
    struct Case {
        const char* button;
        int result;
    };
    // Each button maps to its own modal result, and exec must return the result of the button that
    // was clicked.
    const Case cases[] = {{"btnOk", ui::TF_MensagemPadrao::mrOk},
                          {"btnSim", ui::TF_MensagemPadrao::mrYes},
                          {"btnNao", ui::TF_MensagemPadrao::mrNo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ui::TF_MensagemPadrao d;
        EXPECT_EQ(d.btnOk->text(), QStringLiteral("Ok"));
        EXPECT_EQ(d.btnSim->text(), QStringLiteral("&Sim"));
        EXPECT_EQ(d.btnNao->text(), QStringLiteral("&Não"));
        EXPECT_TRUE(d.btnOk->isDefault());
        // The button is found by its object name, the string in the table.
        ztest::whenModalShown([&c](QWidget* w) { ztest::click(w, QString::fromLatin1(c.button)); });
        EXPECT_EQ(d.exec(), c.result);
    }
}

TEST_F(MensagemPadraoTest, PlaysTheFileOrBeepsByTheFlag) {
    struct Case {
        const char* name;
        bool flag;
        bool filePresent;
        int plays;
        int beeps;
    };
    // Sound only plays when the flag is set; then the configured file plays once if it exists, and
    // otherwise a single beep is used.
    const Case cases[] = {
        {"flag false, file present", false, true, 0, 0},
        {"flag false, file absent", false, false, 0, 0},
        {"flag true, file present", true, true, 1, 0},
        {"flag true, file absent", true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.played.clear();
        sink.beeps = 0;
        QFile::remove(SoundSettings::soundFile());
        if (c.filePresent) {
            QFile f(SoundSettings::soundFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Any bytes will do, because the sink only records the path and never reads the file.
            f.write("RIFF");
        }
        ASSERT_TRUE(exibir(QStringLiteral("Erro"), 12, c.flag).shown);
        EXPECT_EQ(sink.played.size(), c.plays);
        if (c.plays > 0) {
            EXPECT_EQ(sink.played.first(), SoundSettings::soundFile());
        }
        EXPECT_EQ(sink.beeps, c.beeps);
    }
}

TEST_F(MensagemPadraoTest, AFailingPlayerLeavesTheDialogSilent) {
    // An empty file is enough for it to count as present, so the dialog tries the player, which
    // throws.
    QFile f(SoundSettings::soundFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    sink.failing = true;
    const Seen seen = exibir(QStringLiteral("Falha"), 12, true);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Falha"));
    // The exception from the player neither stops the dialog nor falls back to a beep.
    EXPECT_EQ(sink.beeps, 0);
}

TEST_F(MensagemPadraoTest, TheSoundFileIsTheSetting) {
    ui::TF_MensagemPadrao d;
    // The player's file comes from error_file in the settings written by SoundSettings.
    EXPECT_EQ(d.PlayerErro->FileName, SoundSettings::soundFile());
    EXPECT_EQ(d.PlayerErro->objectName(), QStringLiteral("PlayerErro"));
}

}  // namespace
