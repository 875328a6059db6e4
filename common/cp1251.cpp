#include "common/cp1251.h"

#include <QTextCodec>

#include <array>

namespace cp1251 {
namespace {

QTextCodec* codec() {
    static QTextCodec* const c = QTextCodec::codecForName("Windows-1251");
    Q_ASSERT(c);
    return c;
}

// Each byte stands for one character, so a table decodes as the codec does, without
// the converter the codec sets up on every call.
const std::array<char16_t, 256>& decodeTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QString c = codec()->toUnicode(QByteArray(1, char(b)));
            t[b] = c.size() == 1 ? c[0].unicode() : char16_t(0xFFFD);
        }
        return t;
    }();
    return table;
}

} // namespace

QString decode(const QByteArray& bytes) {
    const std::array<char16_t, 256>& table = decodeTable();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (const char b : bytes)
        *d++ = table[static_cast<unsigned char>(b)];
    return out;
}

QByteArray encode(const QString& text) {
    return codec()->fromUnicode(text);
}

bool canEncode(const QString& text) {
    // The codec replaces what it cannot map; a round trip shows whether it had to.
    const QByteArray bytes = encode(text);
    return bytes.size() == text.size() && decode(bytes) == text;
}

} // namespace cp1251
