// Intel HEX records for tests, made here rather than by the converter under test.
#pragma once

#include <QByteArray>

// One record line with its checksum and CR LF: count, address, type, data.
inline QByteArray hexRecord(int address, const QByteArray& data, int type = 0) {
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
