#include "image/settings_json.h"

#include "model/settings_model.h"

#include <QJsonArray>

#include <cmath>
#include <functional>

namespace settings_json {
namespace {

template <std::size_t N> QJsonArray strings(const std::array<QString, N>& a) {
    QJsonArray out;
    for (const QString& v : a)
        out.append(v);
    return out;
}
template <std::size_t N> QJsonArray ints(const std::array<int, N>& a) {
    QJsonArray out;
    for (int v : a)
        out.append(v);
    return out;
}
template <std::size_t N> QJsonArray bools(const std::array<bool, N>& a) {
    QJsonArray out;
    for (bool v : a)
        out.append(v);
    return out;
}

QString armingName(Arming a) {
    switch (a) {
    case Arming::Dallas:
        return QStringLiteral("Dallas");
    case Arming::ContactNO:
        return QStringLiteral("Contact_N_O");
    case Arming::ContactNC:
        return QStringLiteral("Contact_N_C");
    }
    return QString();
}

class Applier {
public:
    explicit Applier(Settings& s) : s_(s) {}

    QString error;

    void bad(const QString& key, const QString& why) {
        if (error.isEmpty())
            error = QStringLiteral("Ключ \"%1\": %2").arg(key, why);
    }

    bool toInt(const QString& key, const QJsonValue& v, int* out) {
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || std::fabs(d) > 1e9) {
            bad(key, QStringLiteral("ожидается целое число"));
            return false;
        }
        *out = static_cast<int>(d);
        return true;
    }
    bool toString(const QString& key, const QJsonValue& v, QString* out) {
        if (!v.isString()) {
            bad(key, QStringLiteral("ожидается строка"));
            return false;
        }
        *out = v.toString();
        return true;
    }
    bool toBool(const QString& key, const QJsonValue& v, bool* out) {
        if (!v.isBool()) {
            bad(key, QStringLiteral("ожидается true или false"));
            return false;
        }
        *out = v.toBool();
        return true;
    }
    bool array(const QString& key, const QJsonValue& v, int n, QJsonArray* out) {
        if (!v.isArray() || v.toArray().size() != n) {
            bad(key, QStringLiteral("ожидается массив из %1 элементов").arg(n));
            return false;
        }
        *out = v.toArray();
        return true;
    }
    template <std::size_t N> void intArray(const QString& key, const QJsonValue& v,
                                           std::array<int, N>& target) {
        QJsonArray a;
        if (!array(key, v, int(N), &a))
            return;
        for (int i = 0; i < int(N); ++i)
            toInt(key, a[i], &target[i]);
    }
    template <std::size_t N> void stringArray(const QString& key, const QJsonValue& v,
                                              std::array<QString, N>& target) {
        QJsonArray a;
        if (!array(key, v, int(N), &a))
            return;
        for (int i = 0; i < int(N); ++i)
            toString(key, a[i], &target[i]);
    }
    template <std::size_t N> void boolArray(const QString& key, const QJsonValue& v,
                                            std::array<bool, N>& target) {
        QJsonArray a;
        if (!array(key, v, int(N), &a))
            return;
        for (int i = 0; i < int(N); ++i)
            toBool(key, a[i], &target[i]);
    }

    void fobs(const QString& key, const QJsonValue& v) {
        QJsonArray a;
        if (!array(key, v, Settings::kFobs, &a))
            return;
        for (int i = 0; i < Settings::kFobs; ++i) {
            const QJsonObject o = a[i].toObject();
            if (!a[i].isObject() || o.size() != 3 || !o.contains(QLatin1String("Code")) ||
                !o.contains(QLatin1String("Panic")) || !o.contains(QLatin1String("Relay"))) {
                bad(key, QStringLiteral("элемент %1: ожидается {\"Code\", \"Panic\", \"Relay\"}")
                             .arg(i));
                return;
            }
            toString(key, o[QLatin1String("Code")], &s_.fobs[i].code);
            toBool(key, o[QLatin1String("Panic")], &s_.fobs[i].panic);
            toBool(key, o[QLatin1String("Relay")], &s_.fobs[i].relay);
        }
    }

    void key(const QString& k, const QJsonValue& v);

private:
    Settings& s_;
};

void Applier::key(const QString& k, const QJsonValue& v) {
    using Handler = std::function<void()>;
    const QHash<QString, Handler> handlers = {
        {QStringLiteral("Version"), [] {}},
        {QStringLiteral("When"), [] {}},
        {QStringLiteral("BoardMode"), [] {}},
        {QStringLiteral("Protocol"), [] {}},
        {QStringLiteral("LayoutRevision"),
         [&] {
             int r = 0;
             if (toInt(k, v, &r)) {
                 if (r != 0 && r != 1)
                     bad(k, QStringLiteral("допустимы 0 и 1"));
                 s_.layoutRevision = r;
             }
         }},
        {QStringLiteral("ObjNum"), [&] { toInt(k, v, &s_.objNum); }},
        {QStringLiteral("StartCode"), [&] { toInt(k, v, &s_.startCode); }},
        {QStringLiteral("ObjName"), [&] { toString(k, v, &s_.objName); }},
        {QStringLiteral("SimCard"), [&] { toString(k, v, &s_.simCard); }},
        {QStringLiteral("Autotest_H"), [&] { toInt(k, v, &s_.autotestH); }},
        {QStringLiteral("Autotest_M"), [&] { toInt(k, v, &s_.autotestM); }},
        {QStringLiteral("Duration"), [&] { toInt(k, v, &s_.duration); }},
        {QStringLiteral("ArmDelay"), [&] { toInt(k, v, &s_.armDelay); }},
        {QStringLiteral("DisarmDelay"), [&] { toInt(k, v, &s_.disarmDelay); }},
        {QStringLiteral("IgnoreMinutes"), [&] { toInt(k, v, &s_.ignoreMinutes); }},
        {QStringLiteral("Jamming"), [&] { toBool(k, v, &s_.jamming); }},
        {QStringLiteral("ProgDisable"), [&] { toBool(k, v, &s_.progDisable); }},
        {QStringLiteral("TextEvent"), [&] { toBool(k, v, &s_.textEvent); }},
        {QStringLiteral("Silent"), [&] { toBool(k, v, &s_.silent); }},
        {QStringLiteral("PendingArm"), [&] { toBool(k, v, &s_.pendingArm); }},
        {QStringLiteral("Forever"), [&] { toBool(k, v, &s_.forever); }},
        {QStringLiteral("Arming"),
         [&] {
             QString a;
             if (!toString(k, v, &a))
                 return;
             if (a == QLatin1String("Dallas"))
                 s_.arming = Arming::Dallas;
             else if (a == QLatin1String("Contact_N_O"))
                 s_.arming = Arming::ContactNO;
             else if (a == QLatin1String("Contact_N_C"))
                 s_.arming = Arming::ContactNC;
             else
                 bad(k, QStringLiteral("ожидается \"Dallas\", \"Contact_N_O\" или \"Contact_N_C\""));
         }},
        {QStringLiteral("CtrlNum"), [&] { stringArray(k, v, s_.ctrlNum); }},
        {QStringLiteral("DTMFNum"), [&] { stringArray(k, v, s_.dtmfNum); }},
        {QStringLiteral("IP_Addr"), [&] { stringArray(k, v, s_.ipAddr); }},
        {QStringLiteral("Code"), [&] { stringArray(k, v, s_.code); }},
        {QStringLiteral("Admin"), [&] { boolArray(k, v, s_.admin); }},
        {QStringLiteral("Siren"), [&] { boolArray(k, v, s_.siren); }},
        {QStringLiteral("Relay"), [&] { boolArray(k, v, s_.relay); }},
        {QStringLiteral("Lamp"), [&] { boolArray(k, v, s_.lamp); }},
        {QStringLiteral("IP_Port"), [&] { intArray(k, v, s_.ipPort); }},
        {QStringLiteral("Wire"), [&] { intArray(k, v, s_.wire); }},
        {QStringLiteral("Zone"), [&] { intArray(k, v, s_.zone); }},
        {QStringLiteral("Alarm"), [&] { intArray(k, v, s_.alarm); }},
        {QStringLiteral("Restore"), [&] { intArray(k, v, s_.restore); }},
        {QStringLiteral("APN"), [&] { toString(k, v, &s_.apn); }},
        {QStringLiteral("SendOrder"), [&] { stringArray(k, v, s_.sendOrder); }},
        {QStringLiteral("Keys"), [&] { stringArray(k, v, s_.keys); }},
        {QStringLiteral("Fobs"), [&] { fobs(k, v); }},
    };
    const auto it = handlers.find(k);
    if (it == handlers.end()) {
        bad(k, QStringLiteral("неизвестный ключ"));
        return;
    }
    (*it)();
}

} // namespace

QJsonObject toJson(const Settings& s) {
    QJsonObject o;
    o[QLatin1String("Version")] = s.version;
    o[QLatin1String("LayoutRevision")] = s.layoutRevision;
    o[QLatin1String("ObjNum")] = s.objNum;
    o[QLatin1String("StartCode")] = s.startCode;
    o[QLatin1String("When")] = s.when;
    o[QLatin1String("ObjName")] = s.objName;
    o[QLatin1String("SimCard")] = s.simCard;
    o[QLatin1String("Autotest_H")] = s.autotestH;
    o[QLatin1String("Autotest_M")] = s.autotestM;
    o[QLatin1String("Duration")] = s.duration;
    o[QLatin1String("ArmDelay")] = s.armDelay;
    o[QLatin1String("DisarmDelay")] = s.disarmDelay;
    o[QLatin1String("IgnoreMinutes")] = s.ignoreMinutes;
    o[QLatin1String("Jamming")] = s.jamming;
    o[QLatin1String("ProgDisable")] = s.progDisable;
    o[QLatin1String("TextEvent")] = s.textEvent;
    o[QLatin1String("Silent")] = s.silent;
    o[QLatin1String("PendingArm")] = s.pendingArm;
    o[QLatin1String("Forever")] = s.forever;
    o[QLatin1String("Protocol")] =
        s.protocol == Protocol::Surgard ? QStringLiteral("Surgard") : QStringLiteral("Informer");
    o[QLatin1String("Arming")] = armingName(s.arming);
    o[QLatin1String("CtrlNum")] = strings(s.ctrlNum);
    o[QLatin1String("DTMFNum")] = strings(s.dtmfNum);
    o[QLatin1String("IP_Addr")] = strings(s.ipAddr);
    o[QLatin1String("Code")] = strings(s.code);
    o[QLatin1String("Admin")] = bools(s.admin);
    o[QLatin1String("Siren")] = bools(s.siren);
    o[QLatin1String("Relay")] = bools(s.relay);
    o[QLatin1String("Lamp")] = bools(s.lamp);
    o[QLatin1String("IP_Port")] = ints(s.ipPort);
    o[QLatin1String("Wire")] = ints(s.wire);
    o[QLatin1String("Zone")] = ints(s.zone);
    o[QLatin1String("Alarm")] = ints(s.alarm);
    o[QLatin1String("Restore")] = ints(s.restore);
    o[QLatin1String("APN")] = s.apn;
    o[QLatin1String("SendOrder")] = strings(s.sendOrder);
    o[QLatin1String("Keys")] = strings(s.keys);
    QJsonArray fobs;
    for (const Fob& f : s.fobs)
        fobs.append(QJsonObject{{QLatin1String("Code"), f.code},
                                {QLatin1String("Panic"), f.panic},
                                {QLatin1String("Relay"), f.relay}});
    o[QLatin1String("Fobs")] = fobs;
    o[QLatin1String("BoardMode")] = s.relayDisabled;
    return o;
}

QString apply(SettingsModel& model, const QJsonObject& obj) {
    const Settings before = model.settings();
    const QJsonValue protocol = obj.value(QLatin1String("Protocol"));
    if (!protocol.isUndefined()) {
        if (protocol == QJsonValue(QStringLiteral("Surgard")))
            model.setProtocol(Protocol::Surgard);
        else if (protocol == QJsonValue(QStringLiteral("Informer")))
            model.setProtocol(Protocol::Informer);
        else
            return QStringLiteral("Ключ \"Protocol\": ожидается \"Informer\" или \"Surgard\"");
    }
    Settings s = model.settings();
    Applier a(s);
    for (auto it = obj.begin(); it != obj.end() && a.error.isEmpty(); ++it)
        a.key(it.key(), it.value());
    if (!a.error.isEmpty()) {
        model.replace(before);
        return a.error;
    }
    s.relayDisabled = std::any_of(s.lamp.begin(), s.lamp.end(), [](bool b) { return b; });
    model.replace(s);
    return QString();
}

QString rangeError(const Settings& s) {
    struct Range {
        QString name;
        int value, lo, hi;
    };
    QList<Range> ranges = {
        {QStringLiteral("ObjNum"), s.objNum, s.objNumMin, s.objNumMax},
        {QStringLiteral("StartCode"), s.startCode, 1, 7},
        {QStringLiteral("Autotest_H"), s.autotestH, 0, 255},
        {QStringLiteral("Autotest_M"), s.autotestM, 0, 59},
        {QStringLiteral("Duration"), s.duration, 1, 255},
        {QStringLiteral("ArmDelay"), s.armDelay, 0, 255},
        {QStringLiteral("DisarmDelay"), s.disarmDelay, 0, 255},
        {QStringLiteral("IgnoreMinutes"), s.ignoreMinutes, 0, 255},
    };
    for (int n = 0; n < Settings::kServers; ++n)
        ranges.append({QStringLiteral("IP_Port%1").arg(n + 1), s.ipPort[n], 2048, 32767});
    for (int n = 0; n < Settings::kWires; ++n)
        ranges.append({QStringLiteral("Wire%1").arg(n + 1), s.wire[n], 0, 2});
    for (int n = 0; n < Settings::kZones; ++n) {
        ranges.append({QStringLiteral("Zone%1").arg(n + 1), s.zone[n], 0, 2});
        ranges.append({QStringLiteral("Alarm%1").arg(n + 1), s.alarm[n], 0, 255});
    }
    for (int n = 0; n < Settings::kRestores; ++n)
        ranges.append({QStringLiteral("Restore%1").arg(n + 1), s.restore[n], 0, 255});
    for (const Range& r : ranges)
        if (r.value < r.lo || r.value > r.hi)
            return QStringLiteral("Значение %1 = %2 вне допустимого диапазона %3..%4")
                .arg(r.name)
                .arg(r.value)
                .arg(r.lo)
                .arg(r.hi);
    return QString();
}

} // namespace settings_json
