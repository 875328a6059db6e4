#include "image/image_codec.h"

#include "model/settings_model.h"
#include "common/cp1251.h"

#include <QDate>
#include <QLocale>

#include <optional>

namespace image {

QString reverseKeyBytes(const QString& text) {
    if (text.size() != 16)
        return text;
    QString out;
    out.reserve(16);
    for (int pair = 7; pair >= 0; --pair)
        out += text.mid(pair * 2, 2);
    return out;
}

QString todayDateText() {
    const QDate today = QDate::currentDate();
    const QString shortForm = QLocale::system().toString(today, QLocale::ShortFormat);
    if (shortForm.size() <= 10)
        return shortForm;
    return today.toString(QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------- encoding

namespace {

class Writer {
public:
    void hex(const QString& name, qint64 value, int width) {
        if (!error_.isEmpty())
            return;
        const QString digits = QString::number(value, 16).toUpper();
        if (value < 0 || digits.size() > width) {
            fail(name, QStringLiteral("значение %1 не помещается в %2 шестн. цифр(ы)")
                           .arg(value)
                           .arg(width));
            return;
        }
        out_ += digits.rightJustified(width, QLatin1Char('0')).toLatin1();
    }

    void text(const QString& name, const QString& value, int width) {
        if (!error_.isEmpty())
            return;
        if (value.contains(QLatin1Char('^'))) {
            fail(name, QStringLiteral("содержит символ \"^\""));
        } else if (!cp1251::canEncode(value)) {
            fail(name, QStringLiteral("содержит символы вне кодировки Windows-1251"));
        } else if (value.size() > width - 1) {
            fail(name, QStringLiteral("длиннее %1 символов").arg(width - 1));
        } else {
            out_ += cp1251::encode(value);
            out_ += QByteArray(width - value.size(), '^');
        }
    }

    void fail(const QString& name, const QString& why) {
        error_ = QStringLiteral("Настройка %1 не может быть записана: %2").arg(name, why);
    }

    QByteArray out_;
    QString error_;
};

template <std::size_t N> int mask(const std::array<bool, N>& bits, int count) {
    int m = 0;
    for (int n = 0; n < count; ++n)
        if (bits[n])
            m |= 1 << n;
    return m;
}

QString indexed(const char* name, int n) { return QString::fromLatin1(name) + QString::number(n); }

int channelCode(const QString& row, int revision) {
    for (int i = 0; i < (revision == 0 ? 4 : 8); ++i)
        if (row == channelName(i))
            return i;
    return revision == 0 ? 5 : 8;
}

} // namespace

EncodeResult encode(const Settings& s, const QString& dateText) {
    const bool rev0 = s.layoutRevision == 0;
    const int servers = rev0 ? 4 : 8;
    const int dtmfs = rev0 ? 4 : 6;
    const int ctrls = rev0 ? 8 : 10;
    Writer w;
    w.hex(QStringLiteral("Version"), kProgrammerVersion, 2);
    w.hex(QStringLiteral("LayoutRevision"), rev0 ? 0 : 1, 2);
    w.hex(QStringLiteral("ObjNum"), s.objNum, 4);
    w.hex(QStringLiteral("StartCode"), s.startCode, 1);
    w.text(QStringLiteral("When"), dateText, 11);
    w.text(QStringLiteral("ObjName"), s.objName, 51);
    w.text(QStringLiteral("SimCard"), s.simCard, 11);
    w.hex(QStringLiteral("Autotest_H"), s.autotestH, 2);
    w.hex(QStringLiteral("Autotest_M"), s.autotestM, 2);
    for (int n = 0; n < Settings::kWires; ++n) {
        if (s.wire[n] < 0 || s.wire[n] > 2)
            w.fail(indexed("Wire", n + 1), QStringLiteral("не выбран тип шлейфа"));
        w.hex(indexed("Wire", n + 1), s.wire[n], 1);
    }
    for (int n = 0; n < Settings::kZones; ++n)
        w.hex(indexed("Alarm", n + 1), (s.alarm[n] + 255) % 256, 2);
    for (int n = 0; n < Settings::kRestores; ++n)
        w.hex(indexed("Restore", n + 1), (s.restore[n] + 255) % 256, 2);
    for (int n = 0; n < 9; ++n)
        w.hex(QStringLiteral("Restore"), 0xFF, 2);
    for (int n = 0; n < Settings::kZones; ++n) {
        if (s.zone[n] < 0 || s.zone[n] > 2)
            w.fail(indexed("Zone", n + 1), QStringLiteral("не выбран тип зоны"));
        w.hex(indexed("Zone", n + 1), s.zone[n], 1);
    }
    w.hex(QStringLiteral("Siren"), mask(s.siren, 16), 4);
    w.hex(QStringLiteral("Duration"), s.duration, 2);
    w.hex(QStringLiteral("Relay"), mask(s.relay, 16), 4);
    w.hex(QStringLiteral("Lamp"), mask(s.lamp, 16), 4);
    int flags = 0;
    if (s.arming == Arming::Dallas)
        flags |= 0x01;
    if (s.silent)
        flags |= 0x02;
    if (s.jamming)
        flags |= 0x04;
    if (s.textEvent)
        flags |= 0x08;
    if (s.arming == Arming::ContactNC)
        flags |= 0x10;
    if (s.progDisable)
        flags |= 0x20;
    if (s.relayDisabled)
        flags |= 0x40;
    if (s.pendingArm)
        flags |= 0x80;
    w.hex(QStringLiteral("Flags"), flags, 2);
    if (!rev0)
        w.hex(QStringLiteral("Forever"),
              (s.forever ? 0x01 : 0) | (s.protocol == Protocol::Surgard ? 0x02 : 0), 2);
    w.hex(QStringLiteral("ArmDelay"), s.armDelay, 2);
    w.hex(QStringLiteral("DisarmDelay"), s.disarmDelay, 2);
    for (int r = 0; r < Settings::kKeyRows; ++r)
        w.text(indexed("Keys", r + 1), reverseKeyBytes(s.keys[r]), 17);
    for (int n = 0; n < servers; ++n)
        w.text(indexed("IP_Addr", n + 1), s.ipAddr[n], 16);
    for (int n = 0; n < servers; ++n)
        w.hex(indexed("IP_Port", n + 1), s.ipPort[n], 4);
    w.text(QStringLiteral("APN"), s.apn, 33);
    for (int n = 0; n < dtmfs; ++n)
        w.text(indexed("DTMFNum", n + 1), s.dtmfNum[n], 11);
    if (rev0)
        w.hex(QStringLiteral("DTMFNum"), 0, 1);
    for (int n = 0; n < ctrls; ++n)
        w.text(indexed("CtrlNum", n + 1), s.ctrlNum[n], 11);
    if (rev0)
        w.hex(QStringLiteral("Admin"), mask(s.admin, 6), 2);
    else
        w.hex(QStringLiteral("Admin"), mask(s.admin, 8), 4);
    for (int r = 0; r < (rev0 ? 6 : 9); ++r)
        w.hex(indexed("SendOrder", r + 1), channelCode(s.sendOrder[r], rev0 ? 0 : 1), 1);
    w.hex(QStringLiteral("IgnoreMinutes"), s.ignoreMinutes, 2);
    for (int n = 0; n < Settings::kRadioCodes; ++n)
        w.text(indexed("Code", n + 1), s.code[n], 7);
    for (int n = 0; n < Settings::kFobs; ++n)
        w.text(indexed("Fobs", n + 1), s.fobs[n].code, 7);
    int panic = 0, relay = 0;
    for (int n = 0; n < Settings::kFobs; ++n) {
        panic |= s.fobs[n].panic ? 1 << n : 0;
        relay |= s.fobs[n].relay ? 1 << n : 0;
    }
    w.hex(QStringLiteral("Fobs"), panic, 4);
    w.hex(QStringLiteral("Fobs"), relay, 4);

    if (!w.error_.isEmpty())
        return {QByteArray(), w.error_};
    Q_ASSERT(w.out_.size() == (rev0 ? kRevision0Length : kRevision1Length));
    return {w.out_, QString()};
}

// ---------------------------------------------------------------- decoding

namespace {

class Reader {
public:
    explicit Reader(const QByteArray& image) : in_(image) {}

    int hex(const QString& name, int width) {
        const QByteArray field = in_.mid(pos_, width);
        const int start = pos_;
        pos_ += width;
        if (!error_.isEmpty())
            return 0;
        bool ok = field.size() == width;
        for (char c : field)
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) {
            error_ = QStringLiteral("Ошибка в параметрах прибора: поле %1 (позиции %2-%3) не "
                                    "является шестнадцатеричным числом: \"%4\"")
                         .arg(name)
                         .arg(start + 1)
                         .arg(start + width)
                         .arg(cp1251::decode(field));
            return 0;
        }
        return field.toInt(nullptr, 16);
    }

    QString text(int width) {
        QByteArray field = in_.mid(pos_, width);
        pos_ += width;
        const qsizetype stop = field.indexOf('^');
        if (stop >= 0)
            field.truncate(stop);
        return cp1251::decode(field);
    }

    void skip(int width) { pos_ += width; }

    QString error_;

private:
    const QByteArray& in_;
    int pos_ = 0;
};

struct Parsed {
    int version = 0, revision = 0;
    int objNum = 0, startCode = 0;
    QString when, objName, simCard;
    int autotestH = 0, autotestM = 0;
    std::array<int, Settings::kWires> wire{};
    std::array<int, Settings::kZones> alarm{};
    std::array<int, Settings::kRestores> restore{};
    std::array<int, Settings::kZones> zone{};
    int sirenMask = 0, duration = 0, relayMask = 0, lampMask = 0, flags = 0, connection = 0;
    int armDelay = 0, disarmDelay = 0;
    std::array<QString, Settings::kKeyRows> keys;
    int servers = 0, dtmfs = 0, ctrls = 0, admins = 0;
    std::array<QString, Settings::kServers> ipAddr;
    std::array<int, Settings::kServers> ipPort{};
    QString apn;
    std::array<QString, Settings::kDtmfNums> dtmfNum;
    std::array<QString, Settings::kCtrlNums> ctrlNum;
    int adminMask = 0;
    std::array<int, Settings::kSendOrderRows> sendCodes{};
    int ignoreMinutes = 0;
    std::array<QString, Settings::kRadioCodes> code;
    std::array<QString, Settings::kFobs> fobCode;
    int panicMask = 0, fobRelayMask = 0;
};

Parsed parse(Reader& r) {
    Parsed p;
    p.version = r.hex(QStringLiteral("Version"), 2);
    p.revision = r.hex(QStringLiteral("LayoutRevision"), 2);
    const bool rev0 = p.revision == 0;
    p.objNum = r.hex(QStringLiteral("ObjNum"), 4);
    p.startCode = r.hex(QStringLiteral("StartCode"), 1);
    p.when = r.text(11);
    p.objName = r.text(51);
    p.simCard = r.text(11);
    p.autotestH = r.hex(QStringLiteral("Autotest_H"), 2);
    p.autotestM = r.hex(QStringLiteral("Autotest_M"), 2);
    for (int n = 0; n < Settings::kWires; ++n)
        p.wire[n] = r.hex(indexed("Wire", n + 1), 1);
    for (int n = 0; n < Settings::kZones; ++n)
        p.alarm[n] = r.hex(indexed("Alarm", n + 1), 2);
    for (int n = 0; n < Settings::kRestores; ++n)
        p.restore[n] = r.hex(indexed("Restore", n + 1), 2);
    r.skip(18);
    for (int n = 0; n < Settings::kZones; ++n)
        p.zone[n] = r.hex(indexed("Zone", n + 1), 1);
    p.sirenMask = r.hex(QStringLiteral("Siren"), 4);
    p.duration = r.hex(QStringLiteral("Duration"), 2);
    p.relayMask = r.hex(QStringLiteral("Relay"), 4);
    p.lampMask = r.hex(QStringLiteral("Lamp"), 4);
    p.flags = r.hex(QStringLiteral("Flags"), 2);
    if (!rev0)
        p.connection = r.hex(QStringLiteral("Forever"), 2);
    p.armDelay = r.hex(QStringLiteral("ArmDelay"), 2);
    p.disarmDelay = r.hex(QStringLiteral("DisarmDelay"), 2);
    for (int k = 0; k < Settings::kKeyRows; ++k) {
        QString t = r.text(17);
        if (t.startsWith(QLatin1String("00000")))
            t.clear();
        p.keys[k] = reverseKeyBytes(t);
    }
    p.servers = rev0 ? 4 : 8;
    for (int n = 0; n < p.servers; ++n)
        p.ipAddr[n] = r.text(16);
    for (int n = 0; n < p.servers; ++n)
        p.ipPort[n] = r.hex(indexed("IP_Port", n + 1), 4);
    p.apn = r.text(33);
    p.dtmfs = rev0 ? 4 : 6;
    for (int n = 0; n < p.dtmfs; ++n)
        p.dtmfNum[n] = r.text(11);
    if (rev0)
        r.skip(1);
    p.ctrls = rev0 ? 8 : 10;
    for (int n = 0; n < p.ctrls; ++n)
        p.ctrlNum[n] = r.text(11);
    p.admins = rev0 ? 6 : 8;
    p.adminMask = r.hex(QStringLiteral("Admin"), rev0 ? 2 : 4);
    for (int n = 0; n < (rev0 ? 6 : 9); ++n)
        p.sendCodes[n] = r.hex(indexed("SendOrder", n + 1), 1);
    p.ignoreMinutes = r.hex(QStringLiteral("IgnoreMinutes"), 2);
    for (int n = 0; n < Settings::kRadioCodes; ++n)
        p.code[n] = r.text(7);
    for (int n = 0; n < Settings::kFobs; ++n)
        p.fobCode[n] = r.text(7);
    p.panicMask = r.hex(QStringLiteral("Fobs"), 4);
    p.fobRelayMask = r.hex(QStringLiteral("Fobs"), 4);
    return p;
}

int clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

int choice(int value) { return value >= 0 && value <= 2 ? value : -1; }

void apply(SettingsModel& model, const Parsed& p) {
    // The image's protocol first, with its reactions; every field below overrides them.
    if (p.revision != 0)
        model.setProtocol((p.connection & 0x02) ? Protocol::Surgard : Protocol::Informer);

    // The lamps with the board-mode reaction: a ticked lamp unticks every relay box and
    // clears the fobs' relay marks, which the fob mask below sets again.
    for (int n = 0; n < Settings::kZones; ++n)
        model.setLamp(n, (p.lampMask >> n) & 1);

    Settings& s = model.data();
    s.version = QStringLiteral("V%1.%2")
                    .arg(p.version, 2, 10, QLatin1Char('0'))
                    .arg(p.revision, 2, 10, QLatin1Char('0'));
    s.layoutRevision = p.revision;
    s.objNum = clamp(p.objNum, s.objNumMin, s.objNumMax);
    s.startCode = clamp(p.startCode, 1, 7);
    s.when = p.when;
    s.objName = p.objName;
    s.simCard = p.simCard;
    s.autotestH = clamp(p.autotestH, 0, 255);
    s.autotestM = clamp(p.autotestM, 0, 59);
    for (int n = 0; n < Settings::kWires; ++n)
        s.wire[n] = choice(p.wire[n]);
    for (int n = 0; n < Settings::kZones; ++n)
        s.alarm[n] = (p.alarm[n] + 1) % 256;
    for (int n = 0; n < Settings::kRestores; ++n)
        s.restore[n] = (p.restore[n] + 1) % 256;
    for (int n = 0; n < Settings::kZones; ++n)
        s.zone[n] = choice(p.zone[n]);
    for (int n = 0; n < Settings::kZones; ++n)
        s.siren[n] = (p.sirenMask >> n) & 1;
    s.duration = clamp(p.duration, 1, 255);
    s.relayDisabled = p.lampMask != 0;
    for (int n = 0; n < Settings::kZones; ++n)
        s.relay[n] = !s.relayDisabled && ((p.relayMask >> n) & 1);
    if (p.flags & 0x01)
        s.arming = Arming::Dallas;
    else
        s.arming = (p.flags & 0x10) ? Arming::ContactNC : Arming::ContactNO;
    s.silent = p.flags & 0x02;
    s.jamming = p.flags & 0x04;
    s.textEvent = p.flags & 0x08;
    s.progDisable = p.flags & 0x20;
    s.pendingArm = p.flags & 0x80;
    if (p.revision != 0)
        s.forever = p.connection & 0x01;
    s.armDelay = p.armDelay;
    s.disarmDelay = p.disarmDelay;
    s.keys = p.keys;
    for (int n = 0; n < p.servers; ++n) {
        s.ipAddr[n] = p.ipAddr[n];
        s.ipPort[n] = clamp(p.ipPort[n], 2048, 32767);
    }
    s.apn = p.apn;
    for (int n = 0; n < p.dtmfs; ++n)
        s.dtmfNum[n] = p.dtmfNum[n];
    for (int n = 0; n < p.ctrls; ++n)
        s.ctrlNum[n] = p.ctrlNum[n];
    for (int n = 0; n < p.admins; ++n)
        s.admin[n] = (p.adminMask >> n) & 1;
    if (p.revision != 0) {
        for (int r = 0; r < Settings::kSendOrderRows; ++r) {
            const int c = p.sendCodes[r];
            if (c <= 7)
                s.sendOrder[r] = channelName(c);
            else if (c == 8)
                s.sendOrder[r] = s.protocol == Protocol::Informer ? channelName(8) : QString();
        }
    } else {
        for (int r = 0; r < 5; ++r) {
            const int c = p.sendCodes[r];
            if (c <= 3)
                s.sendOrder[r] = channelName(c);
            else if (c == 4)
                s.sendOrder[r] = channelName(8);
        }
        for (int r = 5; r < Settings::kSendOrderRows; ++r)
            s.sendOrder[r] = channelName(r - 1);
    }
    s.ignoreMinutes = p.ignoreMinutes;
    s.code = p.code;
    for (int n = 0; n < Settings::kFobs; ++n) {
        s.fobs[n].code = p.fobCode[n];
        s.fobs[n].panic = (p.panicMask >> n) & 1;
        s.fobs[n].relay = (p.fobRelayMask >> n) & 1;
    }
    model.notifyChanged();
}

} // namespace

QString validityError(const QByteArray& image, int currentRevision) {
    Reader r(image);
    const int version = r.hex(QStringLiteral("Version"), 2);
    const int revision = r.hex(QStringLiteral("LayoutRevision"), 2);
    if (!r.error_.isEmpty())
        return r.error_;
    if (version != kProgrammerVersion)
        return QStringLiteral("Несоответствие версии прибора %1.%2 версии программатора %3.%4")
            .arg(version, 2, 10, QLatin1Char('0'))
            .arg(revision, 2, 10, QLatin1Char('0'))
            .arg(kProgrammerVersion, 2, 10, QLatin1Char('0'))
            .arg(currentRevision, 2, 10, QLatin1Char('0'));
    const int expected = imageSizeTable(revision);
    if (expected == 0 || image.size() + 2 != expected)
        return QStringLiteral("Несоответствие размера данных");
    return QString();
}

QString decodeInto(SettingsModel& model, const QByteArray& image) {
    const QString invalid = validityError(image, model.settings().layoutRevision);
    if (!invalid.isEmpty())
        return invalid;
    Reader r(image);
    const Parsed p = parse(r);
    if (!r.error_.isEmpty())
        return r.error_;
    apply(model, p);
    return QString();
}

} // namespace image
