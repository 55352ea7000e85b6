#pragma once
// Where the error sound goes: the system sink plays files with QSoundEffect and beeps through
// QApplication::beep. Tests install a sink of their own to observe what would be heard.
// Thread contract: main thread only.

#include <QString>

namespace ui {

class SoundSink {
public:
    virtual ~SoundSink();
    virtual void playFile(const QString& path) = 0;
    virtual void beep() = 0;
};

// The sink in use: the system sink unless a test installed another.
SoundSink& soundSink();
// Installs a sink (not owned); nullptr restores the system sink.
void setSoundSink(SoundSink* sink);

}  // namespace ui
