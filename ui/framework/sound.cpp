#include "ui/framework/sound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>
#include <QPointer>

namespace ui {

SoundSink::~SoundSink() = default;

namespace {

class SystemSoundSink : public SoundSink {
public:
    void playFile(const QString& path) override {
        // One effect for the process: playing loads the file asynchronously and starts when ready.
        if (!effect_) {
            effect_ = new QSoundEffect(qApp);  // freed with the application, not at static exit
        }
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(path));
        effect_->play();
    }
    void beep() override { QApplication::beep(); }

private:
    QPointer<QSoundEffect> effect_;
};

SoundSink* installed = nullptr;

}  // namespace

SoundSink& soundSink() {
    static SystemSoundSink system;
    return installed ? *installed : system;
}

void setSoundSink(SoundSink* sink) {
    installed = sink;
}

}  // namespace ui
