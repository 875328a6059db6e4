#include "sms/remote_command.h"

namespace remote_command {

QString bypass(int z) {
    return QStringLiteral("3%1").arg(z, 2, 10, QLatin1Char('0'));
}

QString disableBypass(int z) {
    return bypass(z + kTamper);
}

BypassCaptions bypassCaptions(int z) {
    if (z == 0)
        return {QStringLiteral("Запрет обхода всех зон"), QString()};
    if (z == kTamper)
        return {QStringLiteral("Обход тампера"), QStringLiteral("Запрет обхода тампера")};
    return {QStringLiteral("Обход зоны"), QStringLiteral("Запрет обхода зоны")};
}

bool isCommand(const QString& text) {
    for (const QString& fixed : {kStatusRequest, kSwitchOn, kSwitchOff, kArmDisarm, kLockDevice,
                                 kUnlockDevice, kDisableProg, kEnableProg, kResetDevice})
        if (text == fixed)
            return true;
    if (text.size() != 3 || text[0] != QLatin1Char('3'))
        return false;
    bool ok = false;
    const int n = text.mid(1).toInt(&ok);
    return ok && text[1].isDigit() && text[2].isDigit() && n <= 2 * kTamper;
}

} // namespace remote_command
