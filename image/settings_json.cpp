/*
 * Converts Settings to a JSON object and back, guided by the Json kind of each table row; rows of
 * kind None have no key. toJson writes a plain value for a single control and an array for a
 * family. apply sets the protocol on the model first, then lets an Applier fill a copy of the
 * settings, which replaces the model's record only if every key was accepted. A setting whose key
 * is absent keeps its value.
 */
#include "image/settings_json.h"

#include "model/settings_model.h"
#include "model/settings_table.h"

#include <QJsonArray>

#include <cmath>

namespace settings_json {
namespace {

using settings_table::Json;
using settings_table::Setting;

QString keyOf(const Setting& row) {
    return QString::fromLatin1(row.key.data(), qsizetype(row.key.size()));
}

QJsonValue valueOf(const Setting& row, const Settings& s, int i) {
    switch (row.json) {
    case Json::Int:
        return row.number(s, i);
    case Json::Bool:
        return row.number(s, i) != 0;
    case Json::String:
        return row.text(s, i);
    case Json::Name:
        return row.nameAt(row.number(s, i));
    case Json::Fobs: {
        // One array element gathers the three properties of a fob, so it is read from s.fobs
        // directly and not through the row's accessors.
        const Fob& f = s.fobs[std::size_t(i)];
        return QJsonObject{{QLatin1String("Code"), f.code},
                           {QLatin1String("Panic"), f.panic},
                           {QLatin1String("Relay"), f.relay}};
    }
    case Json::None:
        break;
    }
    return QJsonValue();
}

// Checks and stores one key at a time, keeping the first error. Values stored before an error
// remain in the Settings it refers to, so give it a copy that can be thrown away.
class Applier {
public:
    explicit Applier(Settings& s) : s_(s) {}

    QString error;

    void key(const QString& k, const QJsonValue& v) {
        const Setting* row = nullptr;
        // Rows without a JSON form are passed over, so naming one of them is reported as an
        // unknown key.
        for (const Setting& r : settings_table::all())
            if (r.json != Json::None && keyOf(r) == k)
                row = &r;
        if (!row) {
            bad(k, QStringLiteral("неизвестный ключ"));
            return;
        }
        // Output only; the protocol is applied first, with its reactions.
        if (row->outputOnly || row->key == "Protocol")
            return;
        if (row->controls == 1) {
            one(*row, k, v, 0);
            return;
        }
        // The length must match exactly: a family of four controls refuses an array of three
        // instead of filling part of it.
        if (!v.isArray() || v.toArray().size() != row->controls) {
            bad(k, QStringLiteral("ожидается массив из %1 элементов").arg(row->controls));
            return;
        }
        const QJsonArray a = v.toArray();
        for (int i = 0; i < row->controls && error.isEmpty(); ++i)
            one(*row, k, a[i], i);
    }

private:
    void bad(const QString& key, const QString& why) {
        if (error.isEmpty())
            error = QStringLiteral("Ключ \"%1\": %2").arg(key, why);
    }

    void one(const Setting& row, const QString& k, const QJsonValue& v, int i) {
        switch (row.json) {
        case Json::Int: {
            const double d = v.toDouble();
            if (!v.isDouble() || std::floor(d) != d || std::fabs(d) > 1e9)
                return bad(k, QStringLiteral("ожидается целое число"));
            row.setNumber(s_, i, static_cast<int>(d));
            return;
        }
        case Json::Bool:
            if (!v.isBool())
                return bad(k, QStringLiteral("ожидается true или false"));
            row.setNumber(s_, i, v.toBool());
            return;
        case Json::String:
            if (!v.isString())
                return bad(k, QStringLiteral("ожидается строка"));
            row.setText(s_, i, v.toString());
            return;
        case Json::Name: {
            QStringList names;
            // The names are collected during the search so that a failure can list them. The
            // comparison is exact, including upper and lower case.
            for (int n = 0; n < int(row.names.size()); ++n) {
                names << QLatin1Char('"') + row.nameAt(n) + QLatin1Char('"');
                if (v == QJsonValue(row.nameAt(n))) {
                    row.setNumber(s_, i, n);
                    return;
                }
            }
            // Requires a row with at least one name, because takeLast must not be called on an
            // empty list.
            const QString last = names.takeLast();
            return bad(
                k,
                QStringLiteral("ожидается %1 или %2").arg(names.join(QStringLiteral(", ")), last));
        }
        case Json::Fobs:
            return fob(k, v, i);
        case Json::None:
            return;
        }
    }

    void fob(const QString& k, const QJsonValue& v, int i) {
        const QJsonObject o = v.toObject();
        const QJsonValue code = o[QLatin1String("Code")];
        const QJsonValue panic = o[QLatin1String("Panic")];
        const QJsonValue relay = o[QLatin1String("Relay")];
        // Exactly the three members are accepted, so both a missing and an additional one are
        // refused. Nothing is stored before all of them have passed. The element number in the
        // message counts from 0.
        if (!v.isObject() || o.size() != 3 || !code.isString() || !panic.isBool() ||
            !relay.isBool())
            return bad(k, QStringLiteral("элемент %1: ожидается {\"Code\": строка, \"Panic\" и "
                                         "\"Relay\": true или false}")
                              .arg(i));
        Fob& f = s_.fobs[std::size_t(i)];
        f.code = code.toString();
        f.panic = panic.toBool();
        f.relay = relay.toBool();
    }

    Settings& s_;
};

} // namespace

// The names that Applier::key recognises, in table order.
QStringList keys() {
    QStringList out;
    for (const Setting& row : settings_table::all())
        if (row.json != Json::None)
            out << keyOf(row);
    return out;
}

QJsonObject toJson(const Settings& s) {
    QJsonObject o;
    for (const Setting& row : settings_table::all()) {
        if (row.json == Json::None)
            continue;
        if (row.controls == 1) {
            o[keyOf(row)] = valueOf(row, s, 0);
            continue;
        }
        QJsonArray a;
        for (int i = 0; i < row.controls; ++i)
            a.append(valueOf(row, s, i));
        o[keyOf(row)] = a;
    }
    return o;
}

QString apply(SettingsModel& model, const QJsonObject& obj) {
    // Kept because setProtocol changes the model before the other keys have been checked; on an
    // error this record is put back.
    const Settings before = model.settings();
    const QJsonValue protocol = obj.value(QLatin1String("Protocol"));
    if (!protocol.isUndefined()) {
        // A wrong protocol value returns before the model has been touched, so nothing needs
        // restoring.
        if (protocol == QJsonValue(QStringLiteral("Surgard")))
            model.setProtocol(Protocol::Surgard);
        else if (protocol == QJsonValue(QStringLiteral("Informer")))
            model.setProtocol(Protocol::Informer);
        else
            return QStringLiteral("Ключ \"Protocol\": ожидается \"Informer\" или \"Surgard\"");
    }
    // Copied after the protocol change, so that its reactions are included and the keys below can
    // override them.
    Settings s = model.settings();
    Applier a(s);
    // QJsonObject goes through its keys in sorted order, so with several bad keys the one reported
    // need not be the first in the source text.
    for (auto it = obj.begin(); it != obj.end() && a.error.isEmpty(); ++it)
        a.key(it.key(), it.value());
    if (!a.error.isEmpty()) {
        model.replace(before);
        return a.error;
    }
    // Derived from the lamps and not from a key: one ticked lamp is enough.
    s.relayDisabled = std::any_of(s.lamp.begin(), s.lamp.end(), [](bool b) { return b; });
    model.replace(s);
    return QString();
}

// apply checks types and names but does not call this, so a caller who needs the ranges checked
// has to ask separately.
QString rangeError(const Settings& s) {
    return settings_table::rangeError(s);
}

} // namespace settings_json
