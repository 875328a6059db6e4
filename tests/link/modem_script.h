// A modem at the far end of the in-memory device that plays a transcript: what the
// programmer must send ("> "), what the modem says ("< "), pauses ("~ MS") and a
// device that goes away ("!"). Lines of the transcript take the escapes \r, \n and
// \xHH. A write that departs from the transcript is recorded in mismatch(), and the
// modem says nothing more.
#pragma once

#include "memory_peer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class ModemScript : public QObject {
public:
    struct Step {
        char kind; // '>', '<', '~', '!'
        QByteArray bytes;
        int ms = 0;
    };

    explicit ModemScript(QList<Step> steps) : steps_(std::move(steps)) {
        device_ = new MemoryDevice;
        device_->onWrite = [this](const QByteArray& bytes) { received(bytes); };
        QTimer::singleShot(0, this, [this] { play(); });
    }
    // The device for the link (which takes it over).
    MemoryDevice* device() const { return device_; }

    static QByteArray unescape(const QByteArray& text) {
        QByteArray out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 >= text.size()) {
                out.append(text[i]);
                continue;
            }
            const char e = text[++i];
            if (e == 'r')
                out.append('\r');
            else if (e == 'n')
                out.append('\n');
            else if (e == 'x' && i + 2 < text.size()) {
                out.append(static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16)));
                i += 2;
            } else
                out.append(e);
        }
        return out;
    }

    // Steps from transcript lines; other lines are left to the caller.
    static QList<Step> parse(const QList<QByteArray>& lines) {
        QList<Step> steps;
        for (const QByteArray& line : lines) {
            if (line.startsWith("> ") || line.startsWith("< "))
                steps.append(Step{line[0], unescape(line.mid(2)), 0});
            else if (line.startsWith("~ "))
                steps.append(Step{'~', {}, line.mid(2).trimmed().toInt()});
            else if (line.trimmed() == "!")
                steps.append(Step{'!', {}, 0});
        }
        return steps;
    }

    const QString& mismatch() const { return mismatch_; }
    // Steps not reached (what the programmer did not send).
    QList<Step> left() const { return steps_.mid(next_); }
    // Everything the programmer wrote.
    const QByteArray& written() const { return all_; }

private:
    void received(const QByteArray& bytes) {
        all_.append(bytes);
        if (!mismatch_.isEmpty())
            return;
        in_.append(bytes);
        QTimer::singleShot(0, this, [this] { play(); });
    }

    void play() {
        while (next_ < steps_.size() && !paused_ && mismatch_.isEmpty()) {
            const Step& s = steps_[next_];
            if (s.kind == '>') {
                if (in_.size() < s.bytes.size()) {
                    if (!s.bytes.startsWith(in_))
                        fail(s.bytes);
                    return; // the rest of it is still to come
                }
                if (!in_.startsWith(s.bytes)) {
                    fail(s.bytes);
                    return;
                }
                in_.remove(0, s.bytes.size());
                ++next_;
            } else if (s.kind == '<') {
                if (device_)
                    device_->feed(s.bytes);
                ++next_;
            } else if (s.kind == '~') {
                ++next_;
                paused_ = true;
                QTimer::singleShot(s.ms, this, [this] {
                    paused_ = false;
                    play();
                });
            } else {
                ++next_;
                if (device_)
                    device_->drop();
                return;
            }
        }
        if (next_ >= steps_.size() && !in_.isEmpty() && mismatch_.isEmpty())
            fail(QByteArray());
    }

    void fail(const QByteArray& expected) {
        mismatch_ = QStringLiteral("expected '%1', got '%2'")
                        .arg(QString::fromLatin1(expected.toPercentEncoding(" >+=,")),
                             QString::fromLatin1(in_.toPercentEncoding(" >+=,")));
    }

    QList<Step> steps_;
    qsizetype next_ = 0;
    bool paused_ = false;
    QByteArray in_;
    QByteArray all_;
    QPointer<MemoryDevice> device_;
    QString mismatch_;
};
