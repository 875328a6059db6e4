#include "app/tone_player.h"

#include <QApplication>
#include <QBuffer>

#include <cmath>
#include <numbers>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(TIRVAL_HAVE_MULTIMEDIA)
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#endif

namespace {

#if !defined(Q_OS_WIN) && defined(TIRVAL_HAVE_MULTIMEDIA)
constexpr int kSampleRate = 22050;

// A sine tone, 16-bit mono, faded in and out over 5 ms so that it does not click.
QByteArray tone(int frequencyHz, int durationMs) {
    const int n = kSampleRate * durationMs / 1000;
    const int fade = kSampleRate / 200;
    QByteArray pcm(n * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < n; ++i) {
        const double edge = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
        out[i] = qint16(std::lround(
            9000 * edge * std::sin(2 * std::numbers::pi * frequencyHz * i / kSampleRate)));
    }
    return pcm;
}
#endif

} // namespace

TonePlayer::TonePlayer(QObject* parent) : QObject(parent) {}

TonePlayer::~TonePlayer() {
#if !defined(Q_OS_WIN) && defined(TIRVAL_HAVE_MULTIMEDIA)
    // Stopping can emit stateChanged, whose handler uses this object's members, so it is done
    // while they exist.
    if (sink_)
        sink_->stop();
#endif
}

void TonePlayer::play(int frequencyHz, int durationMs) {
#ifdef Q_OS_WIN
    ::Beep(DWORD(frequencyHz), DWORD(durationMs));
#elif defined(TIRVAL_HAVE_MULTIMEDIA)
    // The sink is made at the first tone, and a failed attempt is not repeated.
    if (!sink_ && !noOutput_) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isNull() || !device.isFormatSupported(format)) {
            noOutput_ = true;
        } else {
            sink_ = new QAudioSink(device, format, this);
            // Idle means the buffer has been read to its end. The stop in playPending also reports
            // StoppedState, but without an error, so it does not set noOutput_.
            connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
                if (s == QAudio::IdleState)
                    playPending();
                else if (s == QAudio::StoppedState && sink_->error() != QAudio::NoError)
                    noOutput_ = true;
            });
        }
    }
    if (noOutput_) {
        QApplication::beep();
        return;
    }
    pending_ += tone(frequencyHz, durationMs);
    if (!playing_)
        playPending();
#else
    (void)frequencyHz;
    (void)durationMs;
    QApplication::beep();
#endif
}

void TonePlayer::playPending() {
#if !defined(Q_OS_WIN) && defined(TIRVAL_HAVE_MULTIMEDIA)
    if (playing_) {
        // The sink reads from the buffer, so it stops first. deleteLater is used because this can
        // run inside the sink's own signal.
        sink_->stop();
        playing_->deleteLater();
        playing_ = nullptr;
    }
    if (pending_.isEmpty())
        return;
    playing_ = new QBuffer(this);
    playing_->setData(pending_);
    // The buffer holds its own QByteArray, so clearing this one leaves its samples intact.
    pending_.clear();
    playing_->open(QIODevice::ReadOnly);
    sink_->start(playing_);
#endif
}
