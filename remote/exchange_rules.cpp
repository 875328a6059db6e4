#include "remote/exchange_rules.h"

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
    // Letters match exactly: "r" gives nullopt, and so does the empty text that stands for None,
    // so None does not survive the round trip.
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
        // Any phase but 1 counts as the settings phase: fetching the image again in phase 2 does
        // not end the wait.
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

QString servedFile(const QString& requested, const QString& programFolder, int startCode,
                   int objNum) {
    if (requested.contains(QLatin1String("Prog.dat")))
        return device_file::path(programFolder, startCode, objNum);
    return firmwareFile(programFolder);
}

} // namespace exchange
