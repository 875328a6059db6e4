#include "exchange/firmware_image.h"

#include "common/file_access.h"
#include "common/hex_text.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace firmware {

namespace {

// A HEX file of a panel's firmware is a few hundred kilobytes at most; anything far
// larger is not one, and is refused before it is read.
constexpr qint64 kMaxHexSize = 4 * 1024 * 1024;

// The highest byte a record may reach: the last address below the limit plus 254.
constexpr int kBufferSize = kAddressLimit + 255;

std::optional<int> hexPair(const QByteArray& line, int at) {
    const int v = hex_text::pair(line[at], line[at + 1]);
    return v < 0 ? std::nullopt : std::optional<int>(v);
}

QString fileLabel(const QString& name) {
    return name.isEmpty() ? QStringLiteral("Файл прошивки")
                          : QStringLiteral("Файл прошивки %1").arg(QDir::toNativeSeparators(name));
}

Conversion badLine(const QString& name, int line, const QString& what) {
    Conversion c;
    c.result = Conversion::Result::BadLine;
    c.line = line;
    c.message = QStringLiteral("%1, строка %2: %3").arg(fileLabel(name)).arg(line).arg(what);
    return c;
}

Conversion unreadable(const QString& message) {
    Conversion c;
    c.result = Conversion::Result::Unreadable;
    c.message = message;
    return c;
}

// The lines of text without their line ends; blank lines at the very end (the file's
// last line end, spaces after it) are not lines.
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

Conversion convert(const QByteArray& text, const QString& name) {
    if (text.size() > kMaxHexSize)
        return unreadable(QStringLiteral("%1 слишком велик: больше %2 байт")
                              .arg(fileLabel(name))
                              .arg(kMaxHexSize));
    QByteArray buffer(kBufferSize, '\0');
    int highest = -1;
    const QList<QByteArray> lines = linesOf(text);
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        const int number = n + 1;
        if (line.isEmpty())
            return badLine(name, number, QStringLiteral("пустая строка"));
        // Every pair after the first character counts in the checksum.
        int sum = 0;
        for (int at = 1; at < line.size(); at += 2) {
            const auto v = at + 1 < line.size() ? hexPair(line, at) : std::nullopt;
            if (!v)
                return badLine(name, number,
                               QStringLiteral("\"%1\" не шестнадцатеричное число")
                                   .arg(QString::fromLatin1(line.mid(at, 2))));
            sum += *v;
        }
        if (sum % 256 != 0) {
            Conversion c;
            c.result = Conversion::Result::ChecksumError;
            c.line = number;
            c.message = checksumErrorText();
            return c;
        }
        // Count, address (two pairs), type and checksum at least, and the count's data.
        if (line.size() < 11)
            return badLine(name, number, QStringLiteral("запись короче заголовка"));
        const int count = *hexPair(line, 1);
        if (count == 0)
            continue;
        if (line.size() < 11 + 2 * count)
            return badLine(name, number,
                           QStringLiteral("в записи меньше %1 байт данных").arg(count));
        const int address = *hexPair(line, 3) * 256 + *hexPair(line, 5);
        if (address >= kAddressLimit)
            continue;
        for (int i = 0; i < count; ++i)
            buffer[address + i] = char(*hexPair(line, 9 + 2 * i));
        highest = std::max(highest, address + count - 1);
    }
    Conversion c;
    c.result = Conversion::Result::Done;
    c.image = buffer.left(highest + 1);
    const auto& m = mask();
    for (int o = kMaskedFrom; o < c.image.size(); ++o)
        c.image[o] = char(quint8(c.image[o]) ^ m[(o - kMaskedFrom) % m.size()]);
    return c;
}

} // namespace

const std::array<quint8, 77>& mask() {
    static const std::array<quint8, 77> values = {
        0x42, 0x78, 0xEB, 0x9D, 0x2E, 0x17, 0x99, 0xF7, 0xF6, 0x74, 0xB2, 0x46, 0x97,
        0x41, 0xDD, 0x86, 0xFA, 0x08, 0x4D, 0x08, 0xAF, 0x5C, 0xB3, 0x5F, 0xE2, 0x8C,
        0x5B, 0x45, 0x4B, 0x72, 0xB0, 0x53, 0xB0, 0x56, 0xA9, 0x6D, 0xE0, 0x86, 0xD2,
        0xD4, 0xC1, 0xF2, 0x8E, 0xCB, 0xDD, 0x4D, 0xF9, 0x97, 0x81, 0x57, 0xD0, 0x15,
        0x4C, 0x70, 0x5F, 0x04, 0x0E, 0xC0, 0xC8, 0x64, 0x2C, 0xF6, 0x6B, 0x11, 0xB0,
        0xF2, 0x2D, 0x58, 0x70, 0x32, 0x63, 0x2E, 0x82, 0x02, 0x3C, 0x7B, 0x34,
    };
    return values;
}

Conversion convertHex(const QByteArray& text) {
    return convert(text, QString());
}

QByteArray hexRecord(int address, int type, const QByteArray& data) {
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes += data;
    int sum = 0;
    for (const char b : bytes)
        sum += quint8(b);
    bytes.append(char((0x100 - (sum & 0xFF)) & 0xFF));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

QByteArray hexText(const QByteArray& bytes) {
    QByteArray text;
    for (int at = 0; at < bytes.size(); at += 16)
        text += hexRecord(at, 0, bytes.mid(at, 16));
    return text + hexRecord(0, 1, QByteArray());
}

Conversion readHexFile(const QString& hexPath) {
    // One byte past the bound tells a file too large to be a HEX file of a panel.
    const file_access::Head head = file_access::readHead(hexPath, kMaxHexSize + 1);
    if (!head.ok())
        return unreadable(head.error);
    return convert(head.bytes, hexPath);
}

Conversion buildFirmwareFile(const QString& hexPath, const QString& outPath) {
    Conversion c = readHexFile(hexPath);
    if (!c.ok())
        return c;
    const QString shownOut = QDir::toNativeSeparators(outPath);
    const QString refusal = file_access::writeRefusal(outPath);
    if (!refusal.isEmpty())
        return unreadable(QStringLiteral("Не удалось записать файл %1: %2").arg(shownOut, refusal));
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(c.image) != c.image.size() || !out.commit())
        return unreadable(QStringLiteral("Не удалось записать файл %1: %2")
                              .arg(shownOut, file_access::reason(out)));
    return c;
}

QStringList hexFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.hex")},
                                  QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QString checksumErrorText() {
    return QStringLiteral("CheckSum Error");
}

QString emptyFolderText() {
    return QStringLiteral("Пустая папка Firmware");
}

} // namespace firmware
