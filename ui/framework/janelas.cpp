#include "ui/framework/janelas.h"

#include "data/settings.h"
#include "ui/framework/C_Form5.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace ui {

namespace {

const QString kTamanho = QStringLiteral("/tamanho");

// Centres the window when it is first shown and stores its size whenever it is hidden.
class Tamanho : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* janela = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !mostrada_) {
            mostrada_ = true;
            centerOnScreen(janela);
        } else if (event->type() == QEvent::Hide && mostrada_) {
            QSettings arquivo(ArquivoDeJanelas(), QSettings::IniFormat);
            arquivo.setValue(janela->objectName() + kTamanho, janela->size());
        }
        return false;
    }

private:
    bool mostrada_ = false;
};

}  // namespace

QString ArquivoDeJanelas() {
    return QFileInfo(zepra::Settings::defaultPath()).dir().filePath(QStringLiteral("janelas.ini"));
}

void LembrarTamanho(QWidget* janela) {
    // The size is taken now, before the window is ever shown: showing it then lays it out once.
    const QSettings arquivo(ArquivoDeJanelas(), QSettings::IniFormat);
    QSize tamanho = arquivo.value(janela->objectName() + kTamanho).toSize();
    if (tamanho.isValid()) {
        if (const QScreen* tela = QGuiApplication::primaryScreen()) {
            tamanho = tamanho.boundedTo(tela->availableGeometry().size());
        }
        janela->resize(tamanho.expandedTo(janela->minimumSizeHint()));
    }
    janela->installEventFilter(new Tamanho(janela));
}

}  // namespace ui
