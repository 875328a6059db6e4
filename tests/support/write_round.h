// One round of writes of the files the programmer keeps (a device file, a status file,
// an INI file and the firmware image), each through its own write function, with one of
// two contents: what a writer killed mid-way must leave is one of them, whole.
#pragma once

#include "common/ini_file.h"
#include "database/journal.h"
#include "exchange/firmware_image.h"
#include "image/device_file.h"
#include "sms/status_file.h"
#include "support/intel_hex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace write_round {

// Large enough that writing one takes a while, so that a kill lands inside writes too.
constexpr int kTextBytes = 96 * 1024;

inline QString deviceFile(const QString& home) {
    return device_file::path(home, 1, 1001);
}
inline QDateTime when() {
    return QDateTime(QDate(2026, 12, 14), QTime(19, 30));
}
inline QString statusFile(const QString& home) {
    return QDir(status_file::folder(home)).filePath(status_file::fileName(1001, 1, when()));
}
inline QString iniFile(const QString& home) {
    return QDir(home).filePath(QStringLiteral("Exchange.ini"));
}
inline QString firmwareFile(const QString& home) {
    return QDir(home).filePath(QStringLiteral("Firmware.fmw"));
}
inline QStringList files(const QString& home) {
    return {deviceFile(home), statusFile(home), iniFile(home), firmwareFile(home)};
}

// The HEX files of the two firmware images, in home: 24 KiB of data each.
inline QString hexFile(const QString& home, int k) {
    return QDir(home).filePath(QStringLiteral("new%1.hex").arg(k));
}
inline void writeHexFiles(const QString& home) {
    for (int k = 0; k < 2; ++k) {
        QByteArray hex;
        for (int a = 0; a < 24 * 1024; a += 16)
            hex += hexRecord(a, QByteArray(16, char('a' + k + a / 4096)));
        QFile f(hexFile(home, k));
        if (f.open(QIODevice::WriteOnly))
            f.write(hex + ":00000001FF\r\n");
    }
}

// Writes the four files with content k (0 or 1); false when a write failed.
inline bool writeAll(const QString& home, int k) {
    const char c = char('A' + k);
    const QByteArray image(kTextBytes, c);
    const QString text(kTextBytes, QLatin1Char(c));
    return device_file::write(deviceFile(home), image).isEmpty() &&
           status_file::save(home, 1001, 1, text, when()).ok() &&
           ini::writeString(iniFile(home), QStringLiteral("Server"), QStringLiteral("Banner"),
                            text) &&
           firmware::buildFirmwareFile(hexFile(home, k), firmwareFile(home)).ok();
}

// The journal of the panel that the rounds write, and its record of round n: long
// enough (some 200 KiB) that appending it takes several pages of the file.
inline QString journalFile(const QString& home) {
    return journal::path(device_file::folder(home), 1, 1001);
}
inline journal::Record journalRecord(int n) {
    journal::Record r{when(), journal::cableRoad(), QString::number(n), true, {}};
    for (int i = 0; i < 2000; ++i)
        r.changes << QJsonObject{{QStringLiteral("key"), QStringLiteral("Phone")},
                                 {QStringLiteral("index"), i + 1},
                                 {QStringLiteral("old"), QString(40, QLatin1Char('a' + n % 26))},
                                 {QStringLiteral("new"), QString(40, QLatin1Char('z'))}};
    return r;
}
// Why the record of round n could not be appended, or an empty text.
inline QString appendJournal(const QString& home, int n) {
    return journal::append(device_file::folder(home), 1, 1001, journalRecord(n));
}

} // namespace write_round
