// The generator's message step from a real worker thread: the standard message dialog opens on the
// main thread with the text and font size, and the worker waits until the operator presses Ok.

#include "labels/gerador_etiqueta_base.h"
#include "platform/app/thread.h"
#include "testing/helpers.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>

namespace {

class Trabalhador : public app::Thread {
public:
    labels::TGeradorEtiquetaBase gerador;  // the default synchronizer: app::Thread::synchronize
    std::atomic<bool> depois{false};

protected:
    void execute() override {
        gerador.Mensagem(QStringLiteral("Problemas ao enviar dados para a impressora !"), 20, false);
        depois = true;
    }
};

TEST(MostrarMensagem, StandardDialogOnTheMainThreadWhileTheWorkerWaits) {
    Trabalhador t;
    QString texto;
    int tamanho = 0;
    bool esperava = false;
    ztest::whenModalShown([&](QWidget* w) {
        QLabel* lbl = ztest::find<QLabel>(w, QStringLiteral("lblMsg"));
        if (lbl) {
            texto = lbl->text();
            tamanho = lbl->font().pointSize();
        }
        esperava = !t.depois;
        ztest::click(w, QStringLiteral("btnOk"));
    });
    t.start();
    t.waitFor();
    EXPECT_EQ(texto, QStringLiteral("Problemas ao enviar dados para a impressora !"));
    EXPECT_EQ(tamanho, 20);
    EXPECT_TRUE(esperava);
    EXPECT_TRUE(t.depois);
    EXPECT_EQ(t.gerador.tamanhoFonteMsg, 20);
    EXPECT_FALSE(t.gerador.disparaSomErro);
}

}  // namespace
