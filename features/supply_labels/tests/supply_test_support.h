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
#include <functional>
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
    // Makes the FIFO and reads it from now on.
    explicit FifoLeitor(const QString& path);
    // Reads a FIFO made before (which had no reader until now).
    FifoLeitor(const QString& path, bool jaExiste);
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

    // An answer to the question on a failed label: the button's name (B_Repetir, B_Pular, B_Parar),
    // "the same for the rest of the run", and what to do while the question is shown.
    struct Resposta {
        QString botao;
        bool mesma = false;
        std::function<void()> antes;
    };
    // Clicks "&Etiquetas", answers Yes to the confirmation (its text goes to `confirmacao`) and the
    // given buttons to the other message boxes, in order, and `respostas` to the questions on failed
    // labels; returns the texts of the message boxes other than the confirmation (their icons go to
    // `icones`, the questions' texts to `perguntas`) and waits until the run has ended.
    QStringList executar(const QList<QMessageBox::StandardButton>& depois = {}, const QList<Resposta>& respostas = {});
    QList<QMessageBox::Icon> icones;
    QStringList perguntas;
    QString confirmacao;
    // Port text of the screen (a path in the work folder).
    void porta(const QString& texto);

    QTemporaryDir work;
    QString pastaAnterior;
    supply::TF_EtiquetaCodigoBarraSuprimentos* form = nullptr;
};

}  // namespace supplytest
