// The one panel that every side of a tirval-sim world plays: its settings image, which
// a write over the cable and a GPRS session replace, and the identity that follows from
// it (object number, start code, SIM number). Sides on different threads share it.
#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

namespace sim {

// image with another identity: its object number (0..0xFFFF), start code (0..15),
// name (the panel's bytes, CP1251, under 51) and SIM number (digits, under 11); the
// rest unchanged. An image too short for its header is returned as it is.
QByteArray withIdentity(QByteArray image, int object, int startCode, const QByteArray& name,
                        const QByteArray& simNumber);

class PanelState {
public:
    explicit PanelState(QByteArray image) : image_(std::move(image)) {}

    // Keeps the image in the file at path from now on, so that tirval-sim processes
    // started apart play one panel: an existing file's image is taken, a missing file
    // is written with the image held. Returns an error text, or an empty one.
    QString keepIn(const QString& path);

    QByteArray image() const;
    // What the panel keeps after a write: the image it received.
    void adopt(const QByteArray& image);

    // Read from the image as the panel reads its own settings.
    int object() const;
    int startCode() const;
    QByteArray simNumber() const; // the digits of the SIM field, e.g. 9161112233

private:
    QByteArray current() const; // with lock_ held

    mutable std::mutex lock_;
    QByteArray image_;
    QString file_;
};

} // namespace sim
