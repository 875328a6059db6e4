#include "model/settings_model.h"

#include "events/event_table.h"

#include <QDir>

int imageSizeTable(int revision) {
    switch (revision) {
    case 0:
        return 923;
    case 1:
        return 1053;
    default:
        return 0;
    }
}

QString channelName(int index) {
    if (index >= 0 && index < 8)
        return QStringLiteral("GPRS%1").arg(index + 1);
    return QStringLiteral("SMS");
}

namespace {

void selectDefaultEvents(Settings& s) {
    for (int n = 0; n < 5; ++n) {
        s.alarm[n] = 98 + n;
        s.restore[n] = 162 + n;
    }
    s.alarm[5] = 26;
    s.alarm[6] = 194;
    for (int n = 7; n < Settings::kZones; ++n)
        s.alarm[n] = 105 + (n - 7);
    s.restore[5] = 0;
    s.restore[6] = 0;
}

} // namespace

SettingsModel::SettingsModel(const QString& programFolder, QObject* parent)
    : QObject(parent), programFolder_(programFolder), s_(freshSettings(programFolder)) {}

Settings SettingsModel::freshSettings(const QString& programFolder) {
    Settings s;
    s.wire.fill(0);
    for (int n = 1; n <= Settings::kZones; ++n)
        s.zone[n - 1] = n <= 7 ? (n + 1) / 3 : 2;
    for (int r = 0; r < Settings::kSendOrderRows; ++r)
        s.sendOrder[r] = channelName(r);
    s.eventTexts = events::loadEventList(QDir(programFolder).filePath(QStringLiteral("Informer.ini")));
    selectDefaultEvents(s);
    return s;
}

void SettingsModel::replace(const Settings& s) {
    s_ = s;
    Q_EMIT changed();
}

void SettingsModel::setProtocol(Protocol p) {
    if (s_.protocol == p)
        return;
    s_.protocol = p;
    applyProtocolReactions();
}

void SettingsModel::applyProtocolReactions() {
    if (s_.protocol == Protocol::Surgard) {
        s_.objNumMin = 1;
        s_.objNumMax = 9999;
        for (QString& d : s_.dtmfNum)
            d.clear();
        resetSendOrder();
        s_.sendOrder[8].clear();
        loadEventList(QStringLiteral("Surgard.ini"));
    } else {
        s_.objNumMin = 1001;
        s_.objNumMax = 32500;
        resetSendOrder();
        loadEventList(QStringLiteral("Informer.ini"));
    }
    Q_EMIT changed();
}

void SettingsModel::loadEventList(const QString& fileName) {
    s_.eventTexts = events::loadEventList(QDir(programFolder_).filePath(fileName));
    selectDefaultEvents(s_);
    Q_EMIT changed();
}

void SettingsModel::resetSendOrder() {
    for (int r = 0; r < Settings::kSendOrderRows; ++r)
        s_.sendOrder[r] = channelName(r);
    Q_EMIT changed();
}

void SettingsModel::setLamp(int index, bool on) {
    if (index < 0 || index >= Settings::kZones || s_.lamp[index] == on)
        return;
    s_.lamp[index] = on;
    if (on) {
        s_.relay.fill(false);
        s_.relayDisabled = true;
        for (Fob& f : s_.fobs)
            f.relay = false;
    } else if (std::none_of(s_.lamp.begin(), s_.lamp.end(), [](bool b) { return b; })) {
        s_.relayDisabled = false;
    }
    Q_EMIT changed();
}

void SettingsModel::ignoreUp() {
    const int m = s_.ignoreMinutes;
    if (m == 10)
        return;
    setIgnoreMinutes(m == 0 ? 3 : m + 1);
}

void SettingsModel::ignoreDown() {
    const int m = s_.ignoreMinutes;
    if (m == 0)
        return;
    setIgnoreMinutes(m == 3 ? 0 : m - 1);
}

void SettingsModel::setIgnoreMinutes(int minutes) {
    s_.ignoreMinutes = minutes;
    Q_EMIT changed();
}

QString SettingsModel::ignoreLabel(int minutes) {
    return minutes == 3 || minutes == 4 ? QStringLiteral("минуты") : QStringLiteral("минут");
}

int SettingsModel::itemUp(int row) {
    if (row < 1 || row >= Settings::kSendOrderRows)
        return row;
    std::swap(s_.sendOrder[row - 1], s_.sendOrder[row]);
    Q_EMIT changed();
    return row - 1;
}

void SettingsModel::clearCode(int index, bool all) {
    if (all) {
        for (QString& c : s_.code)
            c.clear();
    } else if (index >= 0 && index < Settings::kRadioCodes) {
        s_.code[index].clear();
    }
    Q_EMIT changed();
}
