#include "model/settings_table.h"

#include "common/cp1251.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>

namespace settings_table {
namespace {

// Accessors of a record member: one control, or control i of an array.
template <class T> constexpr bool kIsArray = requires {
    std::tuple_size<T>::value;
};

// The member pointer is a template argument, so each instantiation is a plain function that fits
// the pointers in Setting. The cast lets integer, bool and enum members share one signature; for a
// single member the index is ignored.
template <auto M> int num(const Settings& s, int i) {
    const auto& f = s.*M;
    // The reference has to be stripped first: kIsArray asks for std::tuple_size, which has no
    // value for a reference type, so an array would be taken for a single value.
    if constexpr (kIsArray<std::remove_cvref_t<decltype(f)>>)
        return static_cast<int>(f[std::size_t(i)]);
    else
        return static_cast<int>(f);
}
// Writes without a range check, so the caller keeps index and value in bounds. The cast converts
// to the member's own type: for a bool, any value but 0 becomes true.
template <auto M> void setNum(Settings& s, int i, int v) {
    auto& f = s.*M;
    using F = std::remove_cvref_t<decltype(f)>;
    if constexpr (kIsArray<F>)
        f[std::size_t(i)] = static_cast<typename F::value_type>(v);
    else
        f = static_cast<F>(v);
}
template <auto M> QString txt(const Settings& s, int i) {
    const auto& f = s.*M;
    if constexpr (kIsArray<std::remove_cvref_t<decltype(f)>>)
        return f[std::size_t(i)];
    else
        return f;
}
template <auto M> void setTxt(Settings& s, int i, const QString& v) {
    auto& f = s.*M;
    if constexpr (kIsArray<std::remove_cvref_t<decltype(f)>>)
        f[std::size_t(i)] = v;
    else
        f = v;
}

// The fobs are an array of records, which a pointer to a Settings member cannot reach into, so
// their three columns get accessors of their own.
QString fobCode(const Settings& s, int i) {
    return s.fobs[std::size_t(i)].code;
}
void setFobCode(Settings& s, int i, const QString& v) {
    s.fobs[std::size_t(i)].code = v;
}
int fobPanic(const Settings& s, int i) {
    return s.fobs[std::size_t(i)].panic;
}
// Sets this mark alone; the rule that panic and relay exclude each other is applied in
// SettingsModel::toggleFobMark().
void setFobPanic(Settings& s, int i, int v) {
    s.fobs[std::size_t(i)].panic = v != 0;
}
int fobRelay(const Settings& s, int i) {
    return s.fobs[std::size_t(i)].relay;
}
void setFobRelay(Settings& s, int i, int v) {
    s.fobs[std::size_t(i)].relay = v != 0;
}

// Expands to two designated initialisers. Those must come in the order in which Setting declares
// its members, and the accessors are declared last, so the macro closes a row.
#define NUMBER(member) .number = num<&Settings::member>, .setNumber = setNum<&Settings::member>
#define TEXT(member) .text = txt<&Settings::member>, .setText = setTxt<&Settings::member>

// The order counts: nameAt() indexes these lists by position, so an item moved here gives another
// name to the same stored value.
constexpr std::string_view kProtocols[] = {"Informer", "Surgard"};
constexpr std::string_view kArmings[] = {"Dallas", "Contact_N_O", "Contact_N_C"};
// Choice lists by position, as the window shows them.
constexpr std::string_view kWireTypes[] = {"Резистивный", "Норм.замкн.", "Норм. разомк."};
constexpr std::string_view kZoneTypes[] = {"С задерж.", "С постан.", "24 ч"};

// defaultAt() indexes such a list by control without a check, so it needs an entry for each
// control of its row.
constexpr int kAdminDefaults[] = {1, 1, 1, 1, 1, 1, 0, 0};
// Positions in kZoneTypes: zone 1 starts as "С задерж.", zones 2 to 4 as "С постан." and zones 5
// to 16 as "24 ч".
constexpr int kZoneDefaults[] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
// Event list items: zones 1-5 "ТРЕВОГА ЗОНЫ n", 6 "ТРЕВОЖНАЯ КНОПКА", 7 "ПОЖАР В ЗОНЕ 1.",
// 8-16 "ТРЕВОГА ЗОНЫ n"; restores "ВОССТАНОВ. ЗОНЫ n" and "[Нет]".
constexpr int kAlarmDefaults[] = {98,  99,  100, 101, 102, 26,  194, 105,
                                  106, 107, 108, 109, 110, 111, 112, 113};
constexpr int kRestoreDefaults[] = {162, 163, 164, 165, 166, 0, 0};

// Place 0 says that a revision lacks the setting. As rev0 it has to be written out, because a row
// that leaves rev0 away gets -1 and inherits its place from revision 1.
constexpr Place kNone{};
constexpr Range kByte{0, 255};

// clang-format off
constexpr Setting kTable[] = {
    // Object identity
    {.key = "Version", .kind = Kind::Display, .defText = u"V05.xx", .coding = Coding::Header, .rev1 = {1, 2, 1},
     .json = Json::String, .outputOnly = true, TEXT(version)},
    {.key = "LayoutRevision", .kind = Kind::Display, .range = {0, 1}, .def = 1,
     .coding = Coding::Header, .rev1 = {3, 2, 1}, .json = Json::Int, NUMBER(layoutRevision)},
    {.key = "ObjNum", .range = {1001, 32500}, .surgard = {1, 9999}, .def = 1001,
     .coding = Coding::Hex, .rev1 = {5, 4, 1}, .json = Json::Int, NUMBER(objNum)},
    {.key = "StartCode", .range = {1, 7}, .def = 1, .coding = Coding::Hex, .rev1 = {9, 1, 1},
     .json = Json::Int, NUMBER(startCode)},
    {.key = "When", .kind = Kind::Display, .length = 10, .coding = Coding::Date,
     .rev1 = {10, 11, 1}, .json = Json::String, .outputOnly = true, TEXT(when)},
    {.key = "ObjName", .kind = Kind::Text, .length = 50, .coding = Coding::Text,
     .rev1 = {21, 51, 1}, .json = Json::String, TEXT(objName)},
    {.key = "Country", .kind = Kind::Text, .defText = u"+7", .length = 4, .rev1 = kNone, .rev0 = kNone,
     TEXT(country)},
    {.key = "SimCard", .kind = Kind::Phone, .length = 10, .coding = Coding::Text,
     .rev1 = {72, 11, 1}, .json = Json::String, TEXT(simCard)},

    // General settings
    {.key = "Autotest_H", .range = kByte, .def = 4, .coding = Coding::Hex, .rev1 = {83, 2, 1},
     .json = Json::Int, NUMBER(autotestH)},
    {.key = "Autotest_M", .range = {0, 59}, .coding = Coding::Hex, .rev1 = {85, 2, 1},
     .json = Json::Int, NUMBER(autotestM)},
    {.key = "Duration", .range = {1, 255}, .def = 2, .coding = Coding::Hex, .rev1 = {178, 2, 1},
     .json = Json::Int, NUMBER(duration)},
    {.key = "Jamming", .kind = Kind::Check, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x04, .json = Json::Bool, NUMBER(jamming)},
    // The spin button steps through 0 and 3..10; an image may hold any two-digit value,
    // which is kept so that a panel read is written back as it came.
    {.key = "IgnoreMinutes", .range = kByte, .coding = Coding::Hex, .rev1 = {867, 2, 1},
     .rev0 = {737, 2, 1}, .json = Json::Int, NUMBER(ignoreMinutes)},
    {.key = "ProgDisable", .kind = Kind::Check, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x20, .json = Json::Bool, NUMBER(progDisable)},
    {.key = "TextEvent", .kind = Kind::Check, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x08, .json = Json::Bool, NUMBER(textEvent)},
    {.key = "Protocol", .kind = Kind::Exclusive, .coding = Coding::Bit, .rev1 = {190, 2, 1},
     .rev0 = kNone, .bits = 0x02, .json = Json::Name, .names = kProtocols, NUMBER(protocol)},

    // Arming
    {.key = "Arming", .kind = Kind::Exclusive, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x11, .json = Json::Name, .names = kArmings, NUMBER(arming)},
    {.key = "ArmDelay", .range = kByte, .coding = Coding::Hex, .rev1 = {192, 2, 1},
     .rev0 = {190, 2, 1}, .json = Json::Int, NUMBER(armDelay)},
    {.key = "DisarmDelay", .range = kByte, .coding = Coding::Hex, .rev1 = {194, 2, 1},
     .rev0 = {192, 2, 1}, .json = Json::Int, NUMBER(disarmDelay)},
    {.key = "Silent", .kind = Kind::Check, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x02, .json = Json::Bool, NUMBER(silent)},
    {.key = "PendingArm", .kind = Kind::Check, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x80, .json = Json::Bool, NUMBER(pendingArm)},

    // Control phones, GPRS servers, station phones
    {.key = "CtrlNum", .kind = Kind::Phone, .controls = Settings::kCtrlNums, .length = 10,
     .coding = Coding::Text, .rev1 = {744, 11, 10}, .rev0 = {641, 11, 8}, .json = Json::String,
     TEXT(ctrlNum)},
    {.key = "Admin", .kind = Kind::Check, .controls = Settings::kAdmins, .defs = kAdminDefaults,
     .coding = Coding::Mask, .rev1 = {854, 4, 8}, .rev0 = {729, 2, 6}, .json = Json::Bool,
     NUMBER(admin)},
    {.key = "IP_Addr", .kind = Kind::Address, .controls = Settings::kServers, .length = 15,
     .coding = Coding::Text, .rev1 = {485, 16, 8}, .rev0 = {483, 16, 4}, .json = Json::String,
     TEXT(ipAddr)},
    {.key = "IP_Port", .controls = Settings::kServers, .range = {2048, 32767}, .def = 12016,
     .coding = Coding::Hex, .rev1 = {613, 4, 8}, .rev0 = {547, 4, 4}, .json = Json::Int,
     NUMBER(ipPort)},
    {.key = "APN", .kind = Kind::Text, .length = 32, .coding = Coding::Text, .rev1 = {645, 33, 1},
     .rev0 = {563, 33, 1}, .json = Json::String, TEXT(apn)},
    {.key = "Forever", .kind = Kind::Check, .coding = Coding::Bit, .rev1 = {190, 2, 1},
     .rev0 = kNone, .bits = 0x01, .json = Json::Bool, NUMBER(forever)},
    {.key = "DTMFNum", .kind = Kind::Phone, .controls = Settings::kDtmfNums, .length = 10,
     .coding = Coding::Text, .rev1 = {678, 11, 6}, .rev0 = {596, 11, 4}, .json = Json::String,
     TEXT(dtmfNum)},
    {.key = "SendOrder", .kind = Kind::Grid, .controls = Settings::kSendOrderRows, .length = 5,
     .coding = Coding::Channel, .rev1 = {858, 1, 9}, .rev0 = {731, 1, 6}, .json = Json::String,
     TEXT(sendOrder)},

    // Key and fob tables
    {.key = "Keys", .kind = Kind::Grid, .controls = Settings::kKeyRows, .length = 16,
     .coding = Coding::Key, .rev1 = {196, 17, 17}, .rev0 = {194, 17, 17}, .json = Json::String,
     TEXT(keys)},
    {.key = "Fobs", .kind = Kind::Grid, .controls = Settings::kFobs, .length = 6,
     .coding = Coding::Text, .rev1 = {932, 7, 16}, .rev0 = {802, 7, 16}, .json = Json::Fobs,
     .text = fobCode, .setText = setFobCode},
    {.key = "FobPanic", .kind = Kind::Grid, .controls = Settings::kFobs, .coding = Coding::Mask,
     .rev1 = {1044, 4, 16}, .rev0 = {914, 4, 16}, .number = fobPanic, .setNumber = setFobPanic},
    {.key = "FobRelay", .kind = Kind::Grid, .controls = Settings::kFobs, .coding = Coding::Mask,
     .rev1 = {1048, 4, 16}, .rev0 = {918, 4, 16}, .number = fobRelay, .setNumber = setFobRelay},

    // Zone table
    {.key = "Wire", .kind = Kind::Choice, .controls = Settings::kWires, .range = {0, 2},
     .coding = Coding::Hex, .rev1 = {87, 1, 7}, .json = Json::Int, .names = kWireTypes,
     NUMBER(wire)},
    {.key = "Code", .kind = Kind::Text, .controls = Settings::kRadioCodes, .length = 6,
     .coding = Coding::Text, .rev1 = {869, 7, 9}, .rev0 = {739, 7, 9}, .json = Json::String,
     TEXT(code)},
    {.key = "Alarm", .kind = Kind::Choice, .controls = Settings::kZones, .range = kByte,
     .defs = kAlarmDefaults, .coding = Coding::Event, .rev1 = {94, 2, 16}, .json = Json::Int,
     NUMBER(alarm)},
    {.key = "Restore", .kind = Kind::Choice, .controls = Settings::kRestores, .range = kByte,
     .defs = kRestoreDefaults, .coding = Coding::Event, .rev1 = {126, 2, 7}, .json = Json::Int,
     NUMBER(restore)},
    // The radio zones 8..16 have no restore event: "no event" in every field.
    {.key = "RadioRestore", .kind = Kind::Display, .controls = Settings::kRadioCodes,
     .def = 0xFF, .coding = Coding::Filler, .rev1 = {140, 2, 9}},
    {.key = "Zone", .kind = Kind::Choice, .controls = Settings::kZones, .range = {0, 2},
     .defs = kZoneDefaults, .coding = Coding::Hex, .rev1 = {158, 1, 16}, .json = Json::Int,
     .names = kZoneTypes, NUMBER(zone)},
    {.key = "Siren", .kind = Kind::Check, .controls = Settings::kZones, .coding = Coding::Mask,
     .rev1 = {174, 4, 16}, .json = Json::Bool, NUMBER(siren)},
    {.key = "Relay", .kind = Kind::Check, .controls = Settings::kZones, .coding = Coding::Mask,
     .rev1 = {180, 4, 16}, .json = Json::Bool, NUMBER(relay)},
    {.key = "Lamp", .kind = Kind::Check, .controls = Settings::kZones, .coding = Coding::Mask,
     .rev1 = {184, 4, 16}, .json = Json::Bool, NUMBER(lamp)},
    // Board mode: the relay boxes are disabled; it follows from the lamps.
    {.key = "BoardMode", .kind = Kind::Display, .coding = Coding::Bit, .rev1 = {188, 2, 1},
     .bits = 0x40, .json = Json::Bool, .outputOnly = true, NUMBER(relayDisabled)},

    // Fields of flags, and revision 0's filler after the station phones.
    {.key = "Flags", .kind = Kind::Display, .coding = Coding::Flags, .rev1 = {188, 2, 1}},
    {.key = "Connection", .kind = Kind::Display, .coding = Coding::Flags, .rev1 = {190, 2, 1},
     .rev0 = kNone},
    {.key = "Filler", .kind = Kind::Display, .coding = Coding::Filler, .rev1 = kNone,
     .rev0 = {640, 1, 1}},
};
// clang-format on

#undef NUMBER
#undef TEXT

constexpr int kCount = int(std::size(kTable));

// Revision 0 lays out like revision 1 unless its row says otherwise.
constexpr Place placeIn(const Setting& s, int revision) {
    // The same rule as Setting::place(), repeated as constexpr so that the checks below can run
    // during compilation.
    if (revision == 0 && s.rev0.at == -1)
        return s.rev1;
    return revision == 0 ? s.rev0 : s.rev1;
}

constexpr int fieldLength(const Setting& s, const Place& p) {
    // The controls of a mask share one number: Siren takes 4 characters for 16 zones, while
    // IP_Port takes 4 * 8 = 32 in revision 1.
    const bool one = s.coding == Coding::Mask || s.coding == Coding::Flags;
    return p.width * (one ? 1 : p.count);
}

// The fields of each revision follow each other without gap or overlap, and end where
// the image ends.
constexpr bool contiguous(int revision, int length) {
    std::array<std::pair<int, int>, kCount> fields{};
    int n = 0;
    for (const Setting& s : kTable) {
        const Place p = placeIn(s, revision);
        // Bit settings lie inside a Flags field at the same place; counting them as well would
        // look like an overlap.
        if (p.carried() && s.coding != Coding::Bit)
            fields[std::size_t(n++)] = {p.at, fieldLength(s, p)};
    }
    std::sort(fields.begin(), fields.begin() + n);
    int next = 1;
    for (int i = 0; i < n; ++i) {
        if (fields[std::size_t(i)].first != next)
            return false;
        // In revision 1 SimCard starts at 72 and is 11 wide, so the next field, Autotest_H, has to
        // start at 83.
        next += fields[std::size_t(i)].second;
    }
    // next is now one past the last character: FobRelay in revision 1 starts at 1048 and is 4
    // wide, giving 1052 = 1051 + 1.
    return next == length + 1;
}
// Widening or moving a field stops the build here until the later fields and imageLength() agree
// with it again.
static_assert(contiguous(1, imageLength(1)), "revision 1 layout has a gap or an overlap");
static_assert(contiguous(0, imageLength(0)), "revision 0 layout has a gap or an overlap");
// Bits run from 0 by table position and bit 63 marks the event texts, so the table must stay clear
// of it.
static_assert(kCount < 63, "Changes holds one bit per setting");

// The window's labels: a family's label is followed by the control's number. Where the
// window's group, column heading or unit says the rest, it writes a shorter caption at the
// control, and a family's controls may be numbered from another number than 1 there.
struct Label {
    std::string_view key;
    std::u16string_view text;
    std::u16string_view caption{};
    int first = 1;
    std::span<const std::u16string_view> items{}; // radio buttons' texts, where not `names`
};
constexpr std::u16string_view kArmingItems[] = {u"Электронный ключ", u"Ключ-контакт Н.Р.",
                                                u"Ключ-контакт Н.З."};
// clang-format off
constexpr Label kLabels[] = {
    {"Version", u"Версия"},
    {"LayoutRevision", u"Ревизия образа"},
    {"ObjNum", u"Объект"},
    {"StartCode", u"Старт-код"},
    {"When", u"Дата записи"},
    {"ObjName", u"Наим. объекта"},
    {"Country", u"Номер SIM-карты: код страны"},
    {"SimCard", u"Номер SIM-карты"},
    {"Autotest_H", u"Автотест Ч", u"Автотест"},
    {"Autotest_M", u"Автотест М"},
    {"Duration", u"Сирена, мин", u"Сирена"},
    {"Jamming", u"Контроль глушения"},
    {"IgnoreMinutes", u"Игнорировать повторные сработки"},
    {"ProgDisable", u"Запрет повторного программирования"},
    {"TextEvent", u"Текст на все номера"},
    {"Protocol", u"Протокол"},
    {"Arming", u"Постановка / снятие", {}, 1, kArmingItems},
    {"ArmDelay", u"Задержка постановки"},
    {"DisarmDelay", u"Задержка снятия"},
    {"Silent", u"Без сирены"},
    {"PendingArm", u"Постановка после подтверждения", u"Постановка после\nподтверждения"},
    {"CtrlNum", u"Тел. управления"},
    {"Admin", u"Админ"},
    {"IP_Addr", u"IP адрес"},
    {"IP_Port", u"Порт"},
    {"APN", u"APN"},
    {"Forever", u"Постоянный коннект"},
    {"DTMFNum", u"Посылка SMS"},
    {"SendOrder", u"Приоритет"},
    {"Keys", u"Электронный ключ"},
    {"Fobs", u"Брелок: код", u"Код"},
    {"FobPanic", u"Брелок: ТрКн", u"ТрКн"},
    {"FobRelay", u"Брелок: реле", u"Реле"},
    {"Wire", u"Шлейф"},
    // The radio detectors are zones 8 to 16.
    {"Code", u"Радиоизвещатель", u"Радиоизвещатели", Settings::kWires + 1},
    {"Alarm", u"Срабатывание"},
    {"Restore", u"Восстановление"},
    {"Zone", u"Тип зоны"},
    {"Siren", u"Сирена"},
    {"Relay", u"Ключ ПЦН: реле", u"Реле"},
    {"Lamp", u"Ключ ПЦН: лампа", u"Лампа"},
};
// clang-format on

QString text(std::u16string_view t) {
    return QString::fromUtf16(t.data(), qsizetype(t.size()));
}

const Label* labelOf(const Setting& s) {
    for (const Label& l : kLabels)
        if (l.key == s.key)
            return &l;
    return nullptr;
}

} // namespace

QString label(const Setting& s, int index) {
    if (s.key == "Keys" && index == Settings::kMasterRow)
        return QStringLiteral("Мастер-ключ");
    const Label* l = labelOf(s);
    if (!l)
        return s.controlName(index);
    return s.controls == 1 ? text(l->text)
                           : text(l->text) + QLatin1Char(' ') + QString::number(index + 1);
}

QString heading(const Setting& s) {
    const Label* l = labelOf(s);
    if (!l)
        return s.controlName(0);
    return text(l->caption.empty() ? l->text : l->caption);
}

QString caption(const Setting& s, int index) {
    const Label* l = labelOf(s);
    if (!l || s.controls == 1)
        return heading(s);
    return heading(s) + QLatin1Char(' ') + QString::number(l->first + index);
}

QString itemText(const Setting& s, int position) {
    const Label* l = labelOf(s);
    return l && !l->items.empty() ? text(l->items[std::size_t(position)]) : s.nameAt(position);
}

const Place& Setting::place(int revision) const {
    // Only -1 falls back to revision 1; a rev0 at 0 is returned as it is and reports that it is
    // not carried. Any revision other than 0 gets rev1.
    return revision == 0 && rev0.at == -1 ? rev1 : revision == 0 ? rev0 : rev1;
}

QString Setting::controlName(int index) const {
    const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
    return controls == 1 ? name : name + QString::number(index + 1);
}

// position is not checked: the row needs a names list that reaches it. The names are decoded as
// UTF-8 because some are Russian, while the keys are plain Latin.
QString Setting::nameAt(int position) const {
    return QString::fromUtf8(names[std::size_t(position)].data(),
                             qsizetype(names[std::size_t(position)].size()));
}

std::span<const Setting> all() {
    return kTable;
}

const Setting& find(std::string_view key) {
    for (const Setting& s : kTable)
        if (s.key == key)
            return s;
    // qFatal() ends the program and is declared not to return, so no value is needed after it.
    qFatal("settings_table: no setting %s", std::string(key).c_str());
}

int indexOf(const Setting& s) {
    // Plain pointer arithmetic, valid only for a reference into kTable; a copied Setting would
    // give a meaningless index.
    return int(&s - kTable);
}

std::vector<const Setting*> layout(int revision) {
    std::vector<const Setting*> out;
    for (const Setting& s : kTable)
        if (s.place(revision).carried() && s.coding != Coding::Bit)
            out.push_back(&s);
    // Needed because table order differs from image order: in revision 1 IgnoreMinutes at 867
    // stands in the table before ArmDelay at 192.
    std::sort(out.begin(), out.end(), [revision](const Setting* a, const Setting* b) {
        return a->place(revision).at < b->place(revision).at;
    });
    return out;
}

std::vector<const Setting*> bitsOf(const Setting& flags, int revision) {
    std::vector<const Setting*> out;
    // The start position is the link: in revision 1 Connection at 190 gathers Protocol (0x02) and
    // Forever (0x01). The flags row has to be carried in the revision, since places that are not
    // carried are at 0 and would match each other.
    for (const Setting& s : kTable)
        if (s.coding == Coding::Bit && s.place(revision).at == flags.place(revision).at)
            out.push_back(&s);
    return out;
}

QString refusedText(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('^'))
            return QStringLiteral("содержит символ \"^\"");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("содержит управляющий символ (код %1)").arg(c.unicode());
    }
    if (!cp1251::canEncode(text))
        return QStringLiteral("содержит символы вне кодировки Windows-1251");
    return QString();
}

QString textRefusal(const Setting& s, const QString& text) {
    const QString refused = refusedText(text);
    if (!refused.isEmpty())
        return refused;
    // A length of 0 means that the row sets no limit. size() counts UTF-16 units, and a character
    // that Windows-1251 can encode takes exactly one, so the count equals the characters needed in
    // the image.
    if (s.length > 0 && text.size() > s.length)
        return QStringLiteral("длиннее %1 символов").arg(s.length);
    return QString();
}

QString hint(const Setting& s, Protocol p) {
    const Range r = s.rangeUnder(p);
    // Choices also have ranges, but theirs are list positions, which would tell a user little;
    // only number fields show one, such as 2048..32767 for IP_Port.
    if (s.kind == Kind::Number && !r.empty())
        return QStringLiteral("%1..%2").arg(r.lo).arg(r.hi);
    if (s.isText() && s.length > 0)
        return QStringLiteral("Не более %1 символов").arg(s.length);
    return QString();
}

QString rangeError(const Settings& settings) {
    for (const Setting& s : kTable) {
        // The range depends on the protocol in the same record: an ObjNum of 20000 fits
        // 1001..32500 under Informer but is reported under Surgard, where 1..9999 applies.
        const Range r = s.rangeUnder(settings.protocol);
        if (r.empty() || !s.number)
            continue;
        for (int i = 0; i < s.controls; ++i) {
            const int v = s.number(settings, i);
            if (!r.contains(v))
                return QStringLiteral("Настройка %1: значение %2 вне диапазона %3..%4")
                    .arg(s.controlName(i))
                    .arg(v)
                    .arg(r.lo)
                    .arg(r.hi);
        }
    }
    return QString();
}

void applyDefaults(Settings& settings) {
    for (const Setting& s : kTable) {
        for (int i = 0; i < s.controls; ++i) {
            // Display rows are left out, as the user does not edit them: BoardMode keeps the value
            // its member was initialised with, and LayoutRevision is set below.
            if (s.setNumber && s.kind != Kind::Display)
                s.setNumber(settings, i, s.defaultAt(i));
        }
    }
    // Display rows do count here, so Version gets its "V05.xx"; texts without a default stay as
    // they were.
    for (const Setting& s : kTable)
        if (s.setText && !s.defText.empty())
            s.setText(settings, 0, s.defaultText());
    settings.layoutRevision = find("LayoutRevision").def;
    // The loop above gives a default text to control 0 only, so the send order, whose rows differ,
    // is filled by name: "GPRS1" to "GPRS8", then "SMS".
    for (int r = 0; r < Settings::kSendOrderRows; ++r)
        settings.sendOrder[std::size_t(r)] = channelName(r);
}

Changes Changes::everything() {
    Changes c;
    // Sets all 64 bits, also those that belong to no row; keys() looks only at the table's bits
    // and bit 63, so the spare ones do not surface there.
    c.bits_.set();
    return c;
}

Changes Changes::between(const Settings& a, const Settings& b) {
    Changes c;
    for (int k = 0; k < kCount; ++k) {
        const Setting& s = kTable[k];
        // Stops at the first control that differs, since one bit stands for the whole row: a
        // changed IP_Port3 marks IP_Port.
        for (int i = 0; i < s.controls && !c.bits_.test(std::size_t(k)); ++i) {
            // Rows without accessors, such as Flags, cannot differ here; a changed flag is found
            // through its own row, such as Jamming.
            if ((s.number && s.number(a, i) != s.number(b, i)) ||
                (s.text && s.text(a, i) != s.text(b, i)))
                c.bits_.set(std::size_t(k));
        }
    }
    if (a.eventTexts != b.eventTexts)
        c.bits_.set(kEventTexts);
    return c;
}

QStringList Changes::keys() const {
    QStringList out;
    for (int k = 0; k < kCount; ++k)
        if (bits_.test(std::size_t(k)))
            out << QString::fromLatin1(kTable[k].key.data(), qsizetype(kTable[k].key.size()));
    if (eventTexts())
        out << QStringLiteral("eventTexts");
    return out;
}

} // namespace settings_table

// The body runs after the members' own initialisers, so the accessors write to complete objects.
// The event texts are not loaded here; SettingsModel::freshSettings() does that.
Settings::Settings() {
    settings_table::applyDefaults(*this);
}
