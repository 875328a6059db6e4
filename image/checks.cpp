/*
 * Decides whether a write may go ahead by running a fixed list of stages over the settings until
 * one refuses or asks. Checker holds the position in that list, so a question can be answered
 * later and the run resumed after it. drive shows the outcome through Effects and calls itself
 * again from the answer. Some stages also put the stored form of phone numbers into the settings,
 * and later comparisons work on those forms, which makes the order of kStages part of the logic.
 */
#include "image/checks.h"

#include "common/effects.h"
#include "image/rules.h"
#include "model/settings_model.h"
#include "model/settings_table.h"

#include <QList>
#include <QStringList>

#include <iterator>
#include <memory>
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
    // all and places grow side by side: whatever is appended to one needs its counterpart at the
    // same index in the other, or a duplicate is reported at the wrong control.
    QStringList all(s.keys.begin(), s.keys.end());
    QList<CodePlace> places;
    for (int row = 0; row < Settings::kKeyRows; ++row)
        places.append({QStringLiteral("iButtons"), row});
    // The header takes table row 0, so fob i stands in row i + 1. Its three characters keep it out
    // of the comparison below.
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
    // Six characters get an R in front, so 123456 in the fob table equals R123456 among the keys.
    // Entries of other lengths, empty ones included, drop out together with their places.
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].size() == 6)
            kept << QLatin1Char('R') + all[i];
        else if (all[i].size() == 7)
            kept << all[i];
        else
            continue;
        keptPlaces << places[i];
    }
    // The later place is reported: with equal codes in key row 2 and fob 0, the fob's table row 1
    // is the one pointed at.
    for (int i = 0; i < kept.size(); ++i)
        for (int j = i + 1; j < kept.size(); ++j)
            if (kept[i] == kept[j])
                return {kept[i].mid(1), keptPlaces[j]};
    return {};
}

// A field that passes the phone rule gets the entry's stored form back.
bool storePhone(QString& field) {
    const std::optional<QString> stored = rules::storedPhone(field);
    if (!stored)
        return false;
    field = *stored;
    return true;
}

// A leading R leaves the decision to the fob rule alone. Otherwise the phone rule is tried before
// the key code rule, and a match rewrites entry in its stored form. The master row skips the phone
// rule.
bool keyEntryValid(int row, QString& entry) {
    if (entry.startsWith(QLatin1Char('R')))
        return rules::isValidFobEntry(entry);
    if (row != Settings::kMasterRow && storePhone(entry))
        return true;
    return rules::isValidKeyCode(entry);
}

// Refuses with message; control names what it is about, if anything.
Step refuse(const QString& message, const QString& control = QString(), int row = -1,
            int column = -1) {
    return {Step::Refuse, message, control, row, column};
}

// A question; No refuses and points at control, if any.
Step ask(const QString& question, const QString& control = QString()) {
    return {Step::Ask, question, control};
}

// Checks 1-3: some channel is set, and GPRS servers come with an APN and a first address.
Step channels(Settings& s, const Context&) {
    const QString addresses = QStringList(s.ipAddr.begin(), s.ipAddr.end()).join(QString());
    // The first address and the first phone stand for their lists here: a second address alone,
    // without an APN, is refused as no channel, and with an APN it gets as far as the third test.
    if (s.ipAddr[0].isEmpty() && s.apn.isEmpty() && s.dtmfNum[0].isEmpty())
        return refuse(QStringLiteral("Не задан канал передачи сообшений"));
    if (s.apn.isEmpty() && !addresses.isEmpty())
        return refuse(QStringLiteral("Не указан APN"), QStringLiteral("APN"));
    if (s.ipAddr[0].isEmpty() && !addresses.isEmpty())
        return refuse(QStringLiteral("Не указан первый IP аддрес GPRS"),
                      QStringLiteral("IP_Addr1"));
    return {};
}

// Check 4: with no panel on the cable and no remote write, only the device file is written.
Step target(Settings&, const Context& context) {
    if (!context.remote && !context.portOpen)
        return ask(QStringLiteral("Порт записи не открыт. Записать в файл?"));
    return {};
}

// Check 5.
Step objectName(Settings& s, const Context&) {
    if (s.objName.isEmpty())
        return ask(QStringLiteral("Не указано наименование объекта. Продолжить?"),
                   QStringLiteral("ObjName"));
    return {};
}

// Check 6.
Step simCard(Settings& s, const Context&) {
    if (s.simCard.isEmpty())
        return ask(QStringLiteral("Не указан номер SIM-карты объекта, дистанционное "
                                  "программирование невозможно. Продолжить?"),
                   QStringLiteral("SimCard"));
    if (!storePhone(s.simCard))
        return refuse(QStringLiteral("Ошибка в номере SIM-карты объекта"),
                      QStringLiteral("SimCard"));
    return {};
}

// Check 7.
Step controlPhones(Settings& s, const Context&) {
    for (int n = 0; n < Settings::kCtrlNums; ++n) {
        if (!storePhone(s.ctrlNum[n]))
            return refuse(QStringLiteral("Ошибка в номере телефона управления %1").arg(n + 1),
                          QStringLiteral("CtrlNum%1").arg(n + 1));
    }
    return {};
}

// Checks 8-10.
Step stationPhones(Settings& s, const Context&) {
    for (int n = 0; n < Settings::kDtmfNums; ++n) {
        if (!storePhone(s.dtmfNum[n]))
            return refuse(QStringLiteral("Ошибка в номере %1 телефона ПЦН").arg(n + 1),
                          QStringLiteral("DTMFNum%1").arg(n + 1));
    }
    // At most the first four, filled from the first on without gaps.
    int filled = 0;
    while (filled < Settings::kDtmfNums && !s.dtmfNum[filled].isEmpty())
        ++filled;
    // The phone out of order: the fifth, or the first after a gap.
    int outOfOrder = filled > 4 ? 4 : -1;
    // Numbers 1, 2 and 4 filled give filled = 2 and point at DTMFNum4; five in a row give filled =
    // 5 and point at DTMFNum5.
    for (int n = filled; n < Settings::kDtmfNums && outOfOrder < 0; ++n)
        if (!s.dtmfNum[n].isEmpty())
            outOfOrder = n;
    if (outOfOrder >= 0)
        return refuse(QStringLiteral("Нарушена поcледовательность записи телефонов ПЦН"),
                      QStringLiteral("DTMFNum%1").arg(outOfOrder + 1));
    // Everything past filled is empty by now, so i stops there and two empty fields are never
    // taken for equal numbers.
    for (int i = 0; i < filled; ++i)
        for (int j = i + 1; j < Settings::kDtmfNums; ++j)
            if (s.dtmfNum[i] == s.dtmfNum[j])
                return refuse(QStringLiteral("Введены одинаковые номера телефонов ПЦН"),
                              QStringLiteral("DTMFNum%1").arg(j + 1));
    return {};
}

// Checks 11-14.
Step keyTable(Settings& s, const Context&) {
    constexpr int kArmingKeys = Settings::kMasterRow; // rows 0..15
    int firstEmpty = 0;
    while (firstEmpty < kArmingKeys && !s.keys[firstEmpty].isEmpty())
        ++firstEmpty;
    const QString grid = QStringLiteral("iButtons");
    constexpr int kCodeColumn = 1;
    // The refusal points at the gap, not at the key after it: keys in rows 0 and 2 point at row 1.
    for (int row = firstEmpty; row < kArmingKeys; ++row)
        if (!s.keys[row].isEmpty())
            return refuse(
                QStringLiteral("В списке ключей постановки-снятия не должно быть пропусков"), grid,
                firstEmpty, kCodeColumn);

    const bool dallas = s.arming == Arming::Dallas;
    if (dallas && s.keys[0].isEmpty() && s.keys[Settings::kMasterRow].isEmpty())
        return refuse(QStringLiteral("Не введены ключи постановки-снятия"), grid, 0, kCodeColumn);
    // Other arming modes leave the entries unjudged, though the rule on gaps above and the one on
    // control phones below still hold for them.
    if (dallas) {
        for (int row = 0; row < Settings::kKeyRows; ++row) {
            QString& entry = s.keys[row];
            if (entry.isEmpty() || keyEntryValid(row, entry))
                continue;
            const QString message = row == Settings::kMasterRow
                                        ? QStringLiteral("Ошибка в коде мастер-ключа")
                                        : QStringLiteral("Ошибка в коде ключа %1").arg(row + 1);
            Step refusal = refuse(message, grid, row, kCodeColumn);
            refusal.alsoInfo = true;
            return refusal;
        }
    }

    // Works on stored forms: controlPhones has already rewritten these numbers, and the loop above
    // the phones among the keys when arming is Dallas. The master row is not compared.
    for (const QString& phone : s.ctrlNum) {
        if (phone.isEmpty())
            continue;
        for (int row = 0; row < kArmingKeys; ++row)
            if (s.keys[row] == phone)
                return refuse(QStringLiteral("Телефон управления ") + phone +
                                  QStringLiteral(" нельзя включать в список электронных ключей"),
                              grid, row, kCodeColumn);
    }
    return {};
}

// Checks 15-18.
Step texts(Settings& s, const Context&) {
    if (s.objName.size() > settings_table::find("ObjName").length)
        return refuse(QStringLiteral("Слишком длинное имя объкта ( > 50 символов)"),
                      QStringLiteral("ObjName"));
    for (int n = 0; n < Settings::kServers; ++n)
        if (!rules::isValidAddress(s.ipAddr[n]))
            return refuse(QStringLiteral("Некорректный формат IP-адреса ПЦН GPRS"),
                          QStringLiteral("IP_Addr%1").arg(n + 1));
    if (s.apn.size() > settings_table::find("APN").length)
        return refuse(QStringLiteral("Слишком длинный APN ( > 32 символов)"),
                      QStringLiteral("APN"));
    // An empty APN gets here only without any server address, since channels refuses the rest. As
    // a question it must stay last: after a Yes the run goes on with the next stage, and anything
    // below would be skipped.
    if (s.apn.isEmpty())
        return ask(
            QStringLiteral("Не указан APN, удаленное программирование невозможно. Продолжить?"),
            QStringLiteral("APN"));
    return {};
}

// Checks 19-21.
Step zones(Settings& s, const Context&) {
    // A relay mark on a fob without a code is let pass.
    if (s.relayDisabled)
        for (int i = 0; i < Settings::kFobs; ++i)
            if (!s.fobs[i].code.isEmpty() && s.fobs[i].relay)
                return refuse(QStringLiteral("В режиме \"Табло\" управление реле невожможно."),
                              QStringLiteral("Radiobuttons"), i + 1, 3);
    constexpr int kFirstRadioZone = Settings::kZones - Settings::kRadioCodes + 1; // 8
    // Radio codes belong to the last zones: code[0] is zone 8, whose event is alarm[7].
    for (int i = 0; i < Settings::kRadioCodes; ++i) {
        const int zone = kFirstRadioZone + i;
        if (!s.code[i].isEmpty() && s.alarm[zone - 1] == 0)
            return refuse(
                QStringLiteral("Не указано событие для радиоизвещателя зоны  %1").arg(zone),
                QStringLiteral("Alarm%1").arg(zone));
    }
    const auto [twice, place] = duplicateRadioCode(s);
    if (!twice.isEmpty())
        return refuse(QStringLiteral("Одинаковые коды радиоизвещателей / брелоков: ") + twice,
                      place.control, place.row, place.row >= 0 ? 1 : -1);
    return {};
}

// Checks 22-23.
Step protocol(Settings& s, const Context&) {
    if (s.protocol != Protocol::Surgard)
        return {};
    if (s.objNum > settings_table::find("ObjNum").surgard.hi)
        return refuse(QStringLiteral("Номер прибора в протоколе Surgard не может быть более 9999"),
                      QStringLiteral("ObjNum"));
    if (s.forever)
        return refuse(
            QStringLiteral("Прибор в протоколе Surgard не работает в постоянном коннекте"),
            QStringLiteral("Forever"));
    return {};
}

// The checks in their order; a question is always the last thing a stage does.
using Stage = Step (*)(Settings&, const Context&);
// channels must precede texts, and controlPhones must precede keyTable, because the later stage
// counts on what the earlier one refused or rewrote.
const Stage kStages[] = {channels,      target,   objectName, simCard, controlPhones,
                         stationPhones, keyTable, texts,      zones,   protocol};
constexpr int kStageCount = int(std::size(kStages));

} // namespace

// Holds a reference into the model, which must outlive the checker; the context is copied.
Checker::Checker(SettingsModel& model, const Context& context)
    : settings_(model.data()), context_(context) {}

Step Checker::next(bool answer) {
    // The answer matters only while a question is open. A No becomes a refusal without text, as
    // the user has already read the question; a Yes steps past the stage so that it is not asked
    // again.
    if (asked_) {
        asked_ = false;
        if (!answer)
            return {Step::Refuse, QString(), question_.control};
        ++stage_;
    }
    for (; stage_ < kStageCount; ++stage_) {
        Step step = kStages[stage_](settings_, context_);
        if (step.kind == Step::Pass)
            continue;
        if (step.kind == Step::Ask) {
            asked_ = true;
            question_ = step;
        } else {
            // Callers must stop at a refusal, as drive does: a further next() finds no stage left
            // and returns Pass.
            stage_ = kStageCount; // the first refusal ends the checks
        }
        return step;
    }
    return {};
}

namespace {

// Shows step and goes on to the next one once a question is answered; done gets the
// outcome of the checks.
void drive(const std::shared_ptr<Checker>& checker, const Step& step, Effects& effects,
           const std::function<void(bool)>& done) {
    if (step.kind == Step::Ask) {
        // The box may be answered after this call has returned, so the callback shares ownership
        // of the checker and has its own copy of done. effects is held by reference and must live
        // until then.
        effects.box(Effects::Box::Question, step.text, [checker, &effects, done](bool yes) {
            drive(checker, checker->next(yes), effects, done);
        });
        return;
    }
    if (step.kind == Step::Refuse) {
        if (step.alsoInfo)
            effects.info(step.text);
        if (!step.text.isEmpty())
            effects.error(step.text);
        if (!step.control.isEmpty())
            effects.pointAt(step.control, step.row, step.column);
    }
    done(step.kind == Step::Pass);
}

} // namespace

void checkBeforeWriting(SettingsModel& model, const Context& context, Effects& effects,
                        std::function<void(bool)> done) {
    const auto checker = std::make_shared<Checker>(model, context);
    drive(checker, checker->next(), effects, done);
}

Later<bool> checkBeforeWriting(SettingsModel& model, const Context& context, Effects& effects) {
    // The context is copied into the awaited operation, but model and effects are references and
    // must last until done is called.
    return Later<bool>([&model, context, &effects](Later<bool>::Done done) {
        checkBeforeWriting(model, context, effects, std::move(done));
    });
}

} // namespace checks
