// GoogleTest main for every test executable: a QApplication exists (offscreen platform unless the
// environment says otherwise) so that widget, clipboard and event-loop tests run headless.

#include <gtest/gtest.h>
#include <QApplication>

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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropArmedAnswers);
    return RUN_ALL_TESTS();
}
