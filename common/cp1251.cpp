#include "common/cp1251.h"

#include <QTextCodec>

namespace cp1251 {
namespace {

QTextCodec* codec() {
    static QTextCodec* const c = QTextCodec::codecForName("Windows-1251");
    Q_ASSERT(c);
    return c;
}

} // namespace

QString decode(const QByteArray& bytes) { return codec()->toUnicode(bytes); }

QByteArray encode(const QString& text) { return codec()->fromUnicode(text); }

bool canEncode(const QString& text) {
    // The codec replaces what it cannot map; a round trip shows whether it had to.
    const QByteArray bytes = encode(text);
    return bytes.size() == text.size() && decode(bytes) == text;
}

} // namespace cp1251
