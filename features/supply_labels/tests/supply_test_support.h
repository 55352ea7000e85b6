#pragma once
// Test support for the supply label screen: a demo database per test in a temp folder reached as
// "Data_Base", the settings file mapping the DOS ports into that folder, the library-wide lookup
// dialog, and answers for a chain of message boxes.
#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"
#include "platform/db/db.h"
#include "testing/helpers.h"
#include "testing/qt_printers.h"

#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace supplytest {

// The folder the settings map LPT1, LPT2, COM1 and PRN into (files lpt1.txt, lpt2.txt, com1.txt, prn.txt).
QString pastaPortas();

// Runs one statement on the test database.
void script(const QString& sql);

QByteArray lerArquivo(const QString& path);

// A FIFO used as a port, with a reader that keeps every byte written to it (each label opens and
// closes the port; a regular file would keep the last label only).
class FifoLeitor {
public:
    explicit FifoLeitor(const QString& path);
    ~FifoLeitor();
    QByteArray dados();
    const QString& caminho() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    std::atomic<bool> parar_{false};
    std::mutex m_;
    QByteArray dados_;
    std::thread leitor_;
};

class SupplyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A shown non-modal form (FormShow has run).
    supply::TF_EtiquetaCodigoBarraSuprimentos* abrirFormulario();
    // Clicks "&Etiquetas" answering Yes, then the given buttons; returns the texts seen after the
    // confirmation (their icons go to `icones`) and waits until the worker (if any) has ended.
    QStringList executar(const QList<QMessageBox::StandardButton>& depois = {});
    QList<QMessageBox::Icon> icones;
    // Port text of the screen (a path in the work folder).
    void porta(const QString& texto);

    QTemporaryDir work;
    QString pastaAnterior;
    supply::TF_EtiquetaCodigoBarraSuprimentos* form = nullptr;
};

}  // namespace supplytest
