#include "image/checks.h"

#include "common/effects.h"
#include "image/rules.h"
#include "model/settings_model.h"
#include "model/settings_table.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace checks {
namespace {

// The header cell of the fob table's code column; check 21 walks the whole column.
const QString kFobCodeHeader = QStringLiteral("Код");

// Where a radio code stands: the key table, the fob table or a detector's code.
struct CodePlace {
    QString control;
    int row = -1;
};

// The second of two equal radio codes among the fobs used as keys, the fob table and
// the detector codes: the code without its leading character, and where it stands.
// An empty code when none stands twice.
std::pair<QString, CodePlace> duplicateRadioCode(const Settings& s) {
    QStringList all(s.keys.begin(), s.keys.end());
    QList<CodePlace> places;
    for (int row = 0; row < Settings::kKeyRows; ++row)
        places.append({QStringLiteral("iButtons"), row});
    all << kFobCodeHeader;
    places.append({QStringLiteral("Radiobuttons"), 0});
    for (int i = 0; i < Settings::kFobs; ++i) {
        all << s.fobs[i].code;
        places.append({QStringLiteral("Radiobuttons"), i + 1});
    }
    all << QStringList(s.code.begin(), s.code.end());
    for (int i = 0; i < Settings::kRadioCodes; ++i)
        places.append({QStringLiteral("Code%1").arg(i + 1)});

    QStringList kept;
    QList<CodePlace> keptPlaces;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].size() == 6)
            kept << QLatin1Char('R') + all[i];
        else if (all[i].size() == 7)
            kept << all[i];
        else
            continue;
        keptPlaces << places[i];
    }
    for (int i = 0; i < kept.size(); ++i)
        for (int j = i + 1; j < kept.size(); ++j)
            if (kept[i] == kept[j])
                return {kept[i].mid(1), keptPlaces[j]};
    return {};
}

class Run {
public:
    Run(SettingsModel& model, const Context& context, Effects& effects)
        : s_(model.data()), context_(context), effects_(effects) {}

    bool all() {
        return channels() && target() && identity() && controlPhones() && stationPhones() &&
               keyTable() && texts() && zones() && protocol();
    }

private:
    // Refuses with message; control names what it is about, if anything.
    bool refuse(const QString& message, const QString& control = QString(), int row = -1,
                int column = -1) {
        effects_.error(message);
        if (!control.isEmpty())
            effects_.pointAt(control, row, column);
        return false;
    }
    bool ask(const QString& question, const QString& control = QString()) {
        if (effects_.ask(question))
            return true;
        if (!control.isEmpty())
            effects_.pointAt(control);
        return false;
    }

    // Checks 1-3: some channel is set, and GPRS servers come with an APN and a first address.
    bool channels() {
        const QString addresses = QStringList(s_.ipAddr.begin(), s_.ipAddr.end()).join(QString());
        if (s_.ipAddr[0].isEmpty() && s_.apn.isEmpty() && s_.dtmfNum[0].isEmpty())
            return refuse(QStringLiteral("Не задан канал передачи сообшений"));
        if (s_.apn.isEmpty() && !addresses.isEmpty())
            return refuse(QStringLiteral("Не указан APN"), QStringLiteral("APN"));
        if (s_.ipAddr[0].isEmpty() && !addresses.isEmpty())
            return refuse(QStringLiteral("Не указан первый IP аддрес GPRS"),
                          QStringLiteral("IP_Addr1"));
        return true;
    }

    // Check 4: with no panel on the cable and no remote write, only the device file is written.
    bool target() {
        if (!context_.remote && !context_.portOpen)
            return ask(QStringLiteral("Порт записи не открыт. Записать в файл?"));
        return true;
    }

    // Checks 5 and 6.
    bool identity() {
        if (s_.objName.isEmpty() &&
            !ask(QStringLiteral("Не указано наименование объекта. Продолжить?"),
                 QStringLiteral("ObjName")))
            return false;
        if (s_.simCard.isEmpty())
            return ask(QStringLiteral("Не указан номер SIM-карты объекта, дистанционное "
                                      "программирование невозможно. Продолжить?"),
                       QStringLiteral("SimCard"));
        if (!storePhone(s_.simCard))
            return refuse(QStringLiteral("Ошибка в номере SIM-карты объекта"),
                          QStringLiteral("SimCard"));
        return true;
    }

    // Check 7.
    bool controlPhones() {
        for (int n = 0; n < Settings::kCtrlNums; ++n) {
            if (!storePhone(s_.ctrlNum[n]))
                return refuse(QStringLiteral("Ошибка в номере телефона управления %1").arg(n + 1),
                              QStringLiteral("CtrlNum%1").arg(n + 1));
        }
        return true;
    }

    // Checks 8-10.
    bool stationPhones() {
        for (int n = 0; n < Settings::kDtmfNums; ++n) {
            if (!storePhone(s_.dtmfNum[n]))
                return refuse(QStringLiteral("Ошибка в номере %1 телефона ПЦН").arg(n + 1),
                              QStringLiteral("DTMFNum%1").arg(n + 1));
        }
        // At most the first four, filled from the first on without gaps.
        int filled = 0;
        while (filled < Settings::kDtmfNums && !s_.dtmfNum[filled].isEmpty())
            ++filled;
        // The phone out of order: the fifth, or the first after a gap.
        int outOfOrder = filled > 4 ? 4 : -1;
        for (int n = filled; n < Settings::kDtmfNums && outOfOrder < 0; ++n)
            if (!s_.dtmfNum[n].isEmpty())
                outOfOrder = n;
        if (outOfOrder >= 0)
            return refuse(QStringLiteral("Нарушена поcледовательность записи телефонов ПЦН"),
                          QStringLiteral("DTMFNum%1").arg(outOfOrder + 1));
        for (int i = 0; i < filled; ++i)
            for (int j = i + 1; j < Settings::kDtmfNums; ++j)
                if (s_.dtmfNum[i] == s_.dtmfNum[j])
                    return refuse(QStringLiteral("Введены одинаковые номера телефонов ПЦН"),
                                  QStringLiteral("DTMFNum%1").arg(j + 1));
        return true;
    }

    // Checks 11-14.
    bool keyTable() {
        constexpr int kArmingKeys = Settings::kMasterRow; // rows 0..15
        int firstEmpty = 0;
        while (firstEmpty < kArmingKeys && !s_.keys[firstEmpty].isEmpty())
            ++firstEmpty;
        const QString grid = QStringLiteral("iButtons");
        constexpr int kCodeColumn = 1;
        for (int row = firstEmpty; row < kArmingKeys; ++row)
            if (!s_.keys[row].isEmpty())
                return refuse(
                    QStringLiteral("В списке ключей постановки-снятия не должно быть пропусков"),
                    grid, firstEmpty, kCodeColumn);

        const bool dallas = s_.arming == Arming::Dallas;
        if (dallas && s_.keys[0].isEmpty() && s_.keys[Settings::kMasterRow].isEmpty())
            return refuse(QStringLiteral("Не введены ключи постановки-снятия"), grid, 0,
                          kCodeColumn);
        if (dallas) {
            for (int row = 0; row < Settings::kKeyRows; ++row) {
                QString& entry = s_.keys[row];
                if (entry.isEmpty() || keyEntryValid(row, entry))
                    continue;
                const QString message = row == Settings::kMasterRow
                                            ? QStringLiteral("Ошибка в коде мастер-ключа")
                                            : QStringLiteral("Ошибка в коде ключа %1").arg(row + 1);
                effects_.info(message);
                return refuse(message, grid, row, kCodeColumn);
            }
        }

        for (const QString& phone : s_.ctrlNum) {
            if (phone.isEmpty())
                continue;
            for (int row = 0; row < kArmingKeys; ++row)
                if (s_.keys[row] == phone)
                    return refuse(
                        QStringLiteral("Телефон управления ") + phone +
                            QStringLiteral(" нельзя включать в список электронных ключей"),
                        grid, row, kCodeColumn);
        }
        return true;
    }

    bool keyEntryValid(int row, QString& entry) {
        if (entry.startsWith(QLatin1Char('R')))
            return rules::isValidFobEntry(entry);
        if (row != Settings::kMasterRow && storePhone(entry))
            return true;
        return rules::isValidKeyCode(entry);
    }

    // Checks 15-18.
    bool texts() {
        if (s_.objName.size() > settings_table::find("ObjName").length)
            return refuse(QStringLiteral("Слишком длинное имя объкта ( > 50 символов)"),
                          QStringLiteral("ObjName"));
        for (int n = 0; n < Settings::kServers; ++n)
            if (!rules::isValidAddress(s_.ipAddr[n]))
                return refuse(QStringLiteral("Некорректный формат IP-адреса ПЦН GPRS"),
                              QStringLiteral("IP_Addr%1").arg(n + 1));
        if (s_.apn.size() > settings_table::find("APN").length)
            return refuse(QStringLiteral("Слишком длинный APN ( > 32 символов)"),
                          QStringLiteral("APN"));
        if (s_.apn.isEmpty())
            return ask(
                QStringLiteral("Не указан APN, удаленное программирование невозможно. Продолжить?"),
                QStringLiteral("APN"));
        return true;
    }

    // Checks 19-21.
    bool zones() {
        if (s_.relayDisabled)
            for (int i = 0; i < Settings::kFobs; ++i)
                if (!s_.fobs[i].code.isEmpty() && s_.fobs[i].relay)
                    return refuse(QStringLiteral("В режиме \"Табло\" управление реле невожможно."),
                                  QStringLiteral("Radiobuttons"), i + 1, 3);
        constexpr int kFirstRadioZone = Settings::kZones - Settings::kRadioCodes + 1; // 8
        for (int i = 0; i < Settings::kRadioCodes; ++i) {
            const int zone = kFirstRadioZone + i;
            if (!s_.code[i].isEmpty() && s_.alarm[zone - 1] == 0)
                return refuse(
                    QStringLiteral("Не указано событие для радиоизвещателя зоны  %1").arg(zone),
                    QStringLiteral("Alarm%1").arg(zone));
        }
        const auto [twice, place] = duplicateRadioCode(s_);
        if (!twice.isEmpty())
            return refuse(QStringLiteral("Одинаковые коды радиоизвещателей / брелоков: ") + twice,
                          place.control, place.row, place.row >= 0 ? 1 : -1);
        return true;
    }

    // Checks 22-23.
    bool protocol() {
        if (s_.protocol != Protocol::Surgard)
            return true;
        if (s_.objNum > settings_table::find("ObjNum").surgard.hi)
            return refuse(
                QStringLiteral("Номер прибора в протоколе Surgard не может быть более 9999"),
                QStringLiteral("ObjNum"));
        if (s_.forever)
            return refuse(
                QStringLiteral("Прибор в протоколе Surgard не работает в постоянном коннекте"),
                QStringLiteral("Forever"));
        return true;
    }

    // A field that passes the phone rule gets the entry's stored form back.
    bool storePhone(QString& field) {
        const std::optional<QString> stored = rules::storedPhone(field);
        if (!stored)
            return false;
        field = *stored;
        return true;
    }

    Settings& s_;
    const Context& context_;
    Effects& effects_;
};

} // namespace

bool checkBeforeWriting(SettingsModel& model, const Context& context, Effects& effects) {
    return Run(model, context, effects).all();
}

} // namespace checks
