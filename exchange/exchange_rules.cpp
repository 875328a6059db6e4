#include "exchange/exchange_rules.h"

#include "image/device_file.h"

#include <QDir>

namespace exchange {

QString sessionLetter(SessionKind kind) {
    switch (kind) {
    case SessionKind::Read:
        return QStringLiteral("R");
    case SessionKind::Write:
        return QStringLiteral("W");
    case SessionKind::Firmware:
        return QStringLiteral("P");
    case SessionKind::None:
        break;
    }
    return QString();
}

std::optional<SessionKind> sessionKindFromLetter(const QString& letter) {
    if (letter == QLatin1String("R"))
        return SessionKind::Read;
    if (letter == QLatin1String("W"))
        return SessionKind::Write;
    if (letter == QLatin1String("P"))
        return SessionKind::Firmware;
    return std::nullopt;
}

bool completesTransfer(SessionKind kind, const ConnectionEnd& end, int phase) {
    if (!end.loggedIn)
        return false;
    switch (kind) {
    case SessionKind::Read:
        return end.stored;
    case SessionKind::Write:
        return end.fetchedSettings;
    case SessionKind::Firmware:
        return phase == 1 ? end.fetchedFirmware : end.fetchedSettings;
    case SessionKind::None:
        break;
    }
    return false;
}

unsigned indicatorRgb(Indicator indicator) {
    switch (indicator) {
    case Indicator::Connected:
        return 0x00FF00;
    case Indicator::WrongSize:
        return 0xFF0000;
    case Indicator::Idle:
        break;
    }
    return 0x008080;
}

QString firmwareFile(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Firmware.fmw"));
}

ServedFiles servedFiles(const QString& programFolder, int startCode, int objNum) {
    return {device_file::path(programFolder, startCode, objNum), firmwareFile(programFolder)};
}

const QString& servedFile(QByteArrayView requested, const ServedFiles& files) {
    // A name comes as UTF-8 bytes, in which "Prog.dat" can only stand as itself.
    return requested.contains(QByteArrayView("Prog.dat")) ? files.settings : files.firmware;
}

} // namespace exchange
