// Beeps of a given pitch and length. Where the system has such a beep (Windows) it
// sounds; elsewhere the tone is played through the sound output, and where there is
// none, the desktop's bell rings instead. Tones asked for in a row play one after the
// other without holding the window up.
#pragma once

#include <QByteArray>
#include <QObject>

class QAudioSink;
class QBuffer;

class TonePlayer : public QObject {
    Q_OBJECT
public:
    explicit TonePlayer(QObject* parent = nullptr);
    ~TonePlayer() override;

    void play(int frequencyHz, int durationMs);

private:
    void playPending();

    QAudioSink* sink_ = nullptr;
    QBuffer* playing_ = nullptr;
    QByteArray pending_;
    bool noOutput_ = false;
};
