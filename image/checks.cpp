#include "image/checks.h"

#include "model/settings_model.h"
#include "common/effects.h"
#include "image/rules.h"

#include <QStringList>

namespace checks {
namespace {

// The header cell of the fob table's code column; check 21 walks the whole column.
const QString kFobCodeHeader = QStringLiteral("Код");

// The first radio code that stands twice among the fobs used as keys, the fob table and
// the detector codes, without its leading character; empty when none does.
QString duplicateRadioCode(const Settings& s) {
    QStringList all(s.keys.begin(), s.keys.end());
    all << kFobCodeHeader;
    for (const Fob& fob : s.fobs)
        all << fob.code;
    all << QStringList(s.code.begin(), s.code.end());

    QStringList kept;
    for (const QString& entry : all) {
        if (entry.size() == 6)
            kept << QLatin1Char('R') + entry;
        else if (entry.size() == 7)
            kept << entry;
    }
    for (int i = 0; i < kept.size(); ++i)
        for (int j = i + 1; j < kept.size(); ++j)
            if (kept[i] == kept[j])
                return kept[i].mid(1);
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
    bool refuse(const QString& message) {
        effects_.error(message);
        return false;
    }
    bool ask(const QString& question) { return effects_.ask(question); }

    // Checks 1-3: some channel is set, and GPRS servers come with an APN and a first address.
    bool channels() {
        const QString addresses = QStringList(s_.ipAddr.begin(), s_.ipAddr.end()).join(QString());
        if (s_.ipAddr[0].isEmpty() && s_.apn.isEmpty() && s_.dtmfNum[0].isEmpty())
            return refuse(QStringLiteral("Не задан канал передачи сообшений"));
        if (s_.apn.isEmpty() && !addresses.isEmpty())
            return refuse(QStringLiteral("Не указан APN"));
        if (s_.ipAddr[0].isEmpty() && !addresses.isEmpty())
            return refuse(QStringLiteral("Не указан первый IP аддрес GPRS"));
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
            !ask(QStringLiteral("Не указано наименование объекта. Продолжить?")))
            return false;
        if (s_.simCard.isEmpty())
            return ask(QStringLiteral("Не указан номер SIM-карты объекта, дистанционное "
                                      "программирование невозможно. Продолжить?"));
        if (!storePhone(s_.simCard))
            return refuse(QStringLiteral("Ошибка в номере SIM-карты объекта"));
        return true;
    }

    // Check 7.
    bool controlPhones() {
        for (int n = 0; n < Settings::kCtrlNums; ++n) {
            if (!storePhone(s_.ctrlNum[n]))
                return refuse(QStringLiteral("Ошибка в номере телефона управления %1").arg(n + 1));
        }
        return true;
    }

    // Checks 8-10.
    bool stationPhones() {
        for (int n = 0; n < Settings::kDtmfNums; ++n) {
            if (!storePhone(s_.dtmfNum[n]))
                return refuse(QStringLiteral("Ошибка в номере %1 телефона ПЦН").arg(n + 1));
        }
        // At most the first four, filled from the first on without gaps.
        int filled = 0;
        while (filled < Settings::kDtmfNums && !s_.dtmfNum[filled].isEmpty())
            ++filled;
        bool gapOrTooMany = filled > 4;
        for (int n = filled; n < Settings::kDtmfNums; ++n)
            gapOrTooMany = gapOrTooMany || !s_.dtmfNum[n].isEmpty();
        if (gapOrTooMany)
            return refuse(QStringLiteral("Нарушена поcледовательность записи телефонов ПЦН"));
        for (int i = 0; i < filled; ++i)
            for (int j = i + 1; j < Settings::kDtmfNums; ++j)
                if (s_.dtmfNum[i] == s_.dtmfNum[j])
                    return refuse(QStringLiteral("Введены одинаковые номера телефонов ПЦН"));
        return true;
    }

    // Checks 11-14.
    bool keyTable() {
        constexpr int kArmingKeys = Settings::kMasterRow; // rows 0..15
        int firstEmpty = 0;
        while (firstEmpty < kArmingKeys && !s_.keys[firstEmpty].isEmpty())
            ++firstEmpty;
        for (int row = firstEmpty; row < kArmingKeys; ++row)
            if (!s_.keys[row].isEmpty())
                return refuse(
                    QStringLiteral("В списке ключей постановки-снятия не должно быть пропусков"));

        const bool dallas = s_.arming == Arming::Dallas;
        if (dallas && s_.keys[0].isEmpty() && s_.keys[Settings::kMasterRow].isEmpty())
            return refuse(QStringLiteral("Не введены ключи постановки-снятия"));
        if (dallas) {
            for (int row = 0; row < Settings::kKeyRows; ++row) {
                QString& entry = s_.keys[row];
                if (entry.isEmpty() || keyEntryValid(row, entry))
                    continue;
                const QString message = row == Settings::kMasterRow
                                            ? QStringLiteral("Ошибка в коде мастер-ключа")
                                            : QStringLiteral("Ошибка в коде ключа %1").arg(row + 1);
                effects_.info(message);
                return refuse(message);
            }
        }

        for (const QString& phone : s_.ctrlNum) {
            if (phone.isEmpty())
                continue;
            for (int row = 0; row < kArmingKeys; ++row)
                if (s_.keys[row] == phone)
                    return refuse(QStringLiteral("Телефон управления ") + phone +
                                  QStringLiteral(" нельзя включать в список электронных ключей"));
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
        if (s_.objName.size() > 50)
            return refuse(QStringLiteral("Слишком длинное имя объкта ( > 50 символов)"));
        for (const QString& address : s_.ipAddr)
            if (!rules::isValidAddress(address))
                return refuse(QStringLiteral("Некорректный формат IP-адреса ПЦН GPRS"));
        if (s_.apn.size() > 32)
            return refuse(QStringLiteral("Слишком длинный APN ( > 32 символов)"));
        if (s_.apn.isEmpty())
            return ask(QStringLiteral(
                "Не указан APN, удаленное программирование невозможно. Продолжить?"));
        return true;
    }

    // Checks 19-21.
    bool zones() {
        if (s_.relayDisabled)
            for (const Fob& fob : s_.fobs)
                if (!fob.code.isEmpty() && fob.relay)
                    return refuse(QStringLiteral("В режиме \"Табло\" управление реле невожможно."));
        constexpr int kFirstRadioZone = Settings::kZones - Settings::kRadioCodes + 1; // 8
        for (int i = 0; i < Settings::kRadioCodes; ++i) {
            const int zone = kFirstRadioZone + i;
            if (!s_.code[i].isEmpty() && s_.alarm[zone - 1] == 0)
                return refuse(
                    QStringLiteral("Не указано событие для радиоизвещателя зоны  %1").arg(zone));
        }
        const QString twice = duplicateRadioCode(s_);
        if (!twice.isEmpty())
            return refuse(QStringLiteral("Одинаковые коды радиоизвещателей / брелоков: ") + twice);
        return true;
    }

    // Checks 22-23.
    bool protocol() {
        if (s_.protocol != Protocol::Surgard)
            return true;
        if (s_.objNum > 9999)
            return refuse(
                QStringLiteral("Номер прибора в протоколе Surgard не может быть более 9999"));
        if (s_.forever)
            return refuse(
                QStringLiteral("Прибор в протоколе Surgard не работает в постоянном коннекте"));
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
