#include "labels/tests/labels_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace labels::testing {
namespace {

// Runs before any test reads the settings: ports of this process point into a temp folder.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = new QTemporaryDir;
        const QString ini = dir_->filePath(QStringLiteral("etiquetas.ini"));
        gravarArquivo(ini, "[ports]\nLPT1=" + QFile::encodeName(dir_->filePath(QStringLiteral("lpt1.fifo"))) +
                               "\nCOM1=" + QFile::encodeName(dir_->filePath(QStringLiteral("com1.txt"))) +
                               "\n[text]\ncode_page=windows-1252\n");
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("ZEPRA_SETTINGS", QFile::encodeName(ini));
    }
    void TearDown() override { delete dir_; }
    static QTemporaryDir* dir_;
};
QTemporaryDir* SettingsEnvironment::dir_ = nullptr;

const bool registered = (::testing::AddGlobalTestEnvironment(new SettingsEnvironment), true);

}  // namespace

QString pastaPortas() { return SettingsEnvironment::dir_->path(); }

}  // namespace labels::testing
