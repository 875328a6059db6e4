#include "sim/panel_state.h"

#include "sim/panel_image.h"

#include <QFile>
#include <QSaveFile>

namespace sim {
namespace {

// Where the header's fields lie in the image (the same in both layout revisions).
constexpr int kObjectAt = 4;
constexpr int kStartCodeAt = 8;
constexpr int kNameAt = 2 + 2 + 4 + 1 + 11;
constexpr int kNameWidth = 51;
constexpr int kSimAt = kNameAt + kNameWidth;
constexpr int kSimWidth = 11;

// A text field: the text, then '^' to its width.
QByteArray textField(const QByteArray& text, int width) {
    return text.left(width - 1).leftJustified(width, '^');
}

bool save(const QString& path, const QByteArray& image) {
    // The file is replaced only at commit, so readers never meet a half-written image.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(image + "\r\n");
    return f.commit();
}

} // namespace

QByteArray withIdentity(QByteArray image, int object, int startCode, const QByteArray& name,
                        const QByteArray& simNumber) {
    if (image.size() < kSimAt + kSimWidth)
        return image;
    image.replace(kObjectAt, 4,
                  QByteArray::number(object & 0xFFFF, 16).toUpper().rightJustified(4, '0'));
    image.replace(kStartCodeAt, 1, QByteArray::number(startCode & 0xF, 16).toUpper());
    image.replace(kNameAt, kNameWidth, textField(name, kNameWidth));
    image.replace(kSimAt, kSimWidth, textField(simNumber, kSimWidth));
    return image;
}

QString PanelState::keepIn(const QString& path) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (QFile::exists(path)) {
        QString error;
        const QByteArray kept = readImage(path, &error);
        if (!error.isEmpty())
            return error;
        if (!kept.isEmpty())
            image_ = kept;
    } else if (!save(path, image_)) {
        return QStringLiteral("cannot write %1").arg(path);
    }
    // Set only on success; after an error the image stays in memory alone.
    file_ = path;
    return QString();
}

QByteArray PanelState::current() const {
    if (file_.isEmpty())
        return image_;
    // Another process may have written to the panel since.
    QString error;
    const QByteArray kept = readImage(file_, &error);
    return kept.isEmpty() ? image_ : kept;
}

QByteArray PanelState::image() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return current();
}

void PanelState::adopt(const QByteArray& image) {
    const std::lock_guard<std::mutex> hold(lock_);
    image_ = image;
    if (!file_.isEmpty())
        save(file_, image_);
}

int PanelState::object() const {
    // Hexadecimal: "07E8" gives 2024, and an empty image gives 0.
    return image().mid(kObjectAt, 4).toInt(nullptr, 16);
}

int PanelState::startCode() const {
    return image().mid(kStartCodeAt, 1).toInt(nullptr, 16);
}

QByteArray PanelState::simNumber() const {
    QByteArray field = image().mid(kSimAt, kSimWidth);
    const qsizetype end = field.indexOf('^');
    return end >= 0 ? field.left(end) : field;
}

} // namespace sim
