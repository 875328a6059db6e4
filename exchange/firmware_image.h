// The firmware image that panels fetch: built from an Intel HEX file (16-bit record
// addresses below kAddressLimit, each line's checksum verified, gaps zero) and masked
// from offset kMaskedFrom on; and the HEX text of plain bytes, for firmware made here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace firmware {

constexpr int kAddressLimit = 30720; // records that start at or above are skipped whole
constexpr int kMaskedFrom = 714;

// The bytes that the image is combined with from kMaskedFrom on, entry (o - 714) % 77.
const std::array<quint8, 77>& mask();

struct Conversion {
    enum class Result { Done, ChecksumError, BadLine, Unreadable };
    Result result = Result::Unreadable;
    QByteArray image; // Done: the bytes of the image file
    int line = 0;     // 1-based line of a ChecksumError or BadLine
    QString message;  // the text to show ("CheckSum Error" for ChecksumError)
    bool ok() const { return result == Result::Done; }
};

// Converts the text of a HEX file in memory.
Conversion convertHex(const QByteArray& text);

// One Intel HEX record line with its checksum and CR LF: count, 16-bit address, type
// (0 data, 1 end of file), data of at most 255 bytes.
QByteArray hexRecord(int address, int type, const QByteArray& data);
// bytes from address 0 on as data records of 16 bytes, then the end record.
QByteArray hexText(const QByteArray& bytes);

// Reads hexPath and converts it in memory, writing nothing: what a build would come to.
Conversion readHexFile(const QString& hexPath);
// Reads hexPath and converts it; only on success writes outPath whole, replacing an older
// file. A failure leaves outPath as it was; a write failure is Unreadable naming outPath.
Conversion buildFirmwareFile(const QString& hexPath, const QString& outPath);

// The names (no folder) of the files in folder whose names end in ".hex", in the order
// of the folder's listing.
QStringList hexFiles(const QString& folder);

QString checksumErrorText(); // "CheckSum Error"
QString emptyFolderText();   // "Пустая папка Firmware"

} // namespace firmware
