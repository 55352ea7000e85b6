// GoogleTest main for every test executable: a QApplication exists (offscreen platform unless the
// environment says otherwise) so that widget, clipboard and event-loop tests run headless.

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "testing/helpers.h"

namespace {
// An answer armed for a dialog that never came must not answer the next test's dialog.
class DropArmedAnswers : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { ztest::cancelArmed(); }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Tests never touch the user's own settings folder (windows store their sizes beside the
    // settings file): without a file named, the settings are a missing file in a folder of the run.
    QTemporaryDir settingsDir;
    if (qEnvironmentVariableIsEmpty("ZEPRA_SETTINGS")) {
        qputenv("ZEPRA_SETTINGS", QFile::encodeName(settingsDir.filePath(QStringLiteral("etiquetas.ini"))));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropArmedAnswers);
    return RUN_ALL_TESTS();
}
