// An in-memory peer for the byte link: a device whose other end is a scripted panel
// in the same process. The panel answers what it receives with the bytes its script
// names, and can stall, drop the device (as when the cable is pulled out) or make it
// refuse writes, so protocol edge cases run in milliseconds and without a terminal.
#pragma once

#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <functional>

// The programmer's end. Bytes fed to it come in on the next turn of the event loop,
// as a port's do.
class MemoryDevice : public QIODevice {

public:
    MemoryDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return in_.size() + QIODevice::bytesAvailable(); }

    std::function<void(const QByteArray&)> onWrite;
    bool refuseWrites = false;

    void feed(const QByteArray& bytes) {
        QTimer::singleShot(0, this, [this, bytes] {
            in_.append(bytes);
            Q_EMIT readyRead();
        });
    }
    void drop() {
        QTimer::singleShot(0, this, [this] { Q_EMIT readChannelFinished(); });
    }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = qMin<qint64>(max, in_.size());
        memcpy(data, in_.constData(), n);
        in_.remove(0, n);
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override {
        if (refuseWrites)
            return -1;
        if (onWrite)
            onWrite(QByteArray(data, size));
        return size;
    }

private:
    QByteArray in_;
};

// The panel at the other end: a script of steps, each waiting for what the programmer
// sends to end with expect, then answering.
class ScriptedPanel : public QObject {
public:
    struct Step {
        enum Then { Go, Drop, RefuseWrites };
        QByteArray expect; // what the programmer's bytes since the last step end with
        int count = -1;    // or: once this many bytes came since the last step
        QByteArray reply;
        Then then = Go;
    };
    static Step on(const QByteArray& expect, const QByteArray& reply, Step::Then then = Step::Go) {
        return {expect, -1, reply, then};
    }
    static Step after(int count, const QByteArray& reply, Step::Then then = Step::Go) {
        return {{}, count, reply, then};
    }

    explicit ScriptedPanel(QList<Step> script = {}) : script_(std::move(script)) {
        device_ = new MemoryDevice;
        device_->onWrite = [this](const QByteArray& bytes) { received(bytes); };
    }
    // The device for the link (which takes it over).
    MemoryDevice* device() const { return device_; }
    void send(const QByteArray& bytes) {
        if (device_)
            device_->feed(bytes);
    }
    void add(Step step) { script_.append(std::move(step)); }
    const QByteArray& heard() const { return heard_; }

private:
    void received(const QByteArray& bytes) {
        heard_ += bytes;
        pending_ += bytes;
        while (!script_.isEmpty() && due(script_.first())) {
            const Step step = script_.takeFirst();
            pending_.clear();
            send(step.reply);
            if (step.then == Step::Drop)
                device_->drop();
            else if (step.then == Step::RefuseWrites)
                device_->refuseWrites = true;
        }
    }

    bool due(const Step& step) const {
        return step.count >= 0 ? pending_.size() >= step.count : pending_.endsWith(step.expect);
    }

    QPointer<MemoryDevice> device_;
    QList<Step> script_;
    QByteArray heard_;
    QByteArray pending_;
};
