/*
 * Supplies the list of event texts, in which an event's code plus one is its position; position 0
 * holds the "no event" entry. The built-in table is assembled once, on first use, and then shared
 * read-only. loadEventList copies it and replaces the texts for which the settings file has a
 * valid key, so codes without one keep the built-in wording.
 */
#include "events/event_table.h"

#include "common/ini_file.h"

#include <QHash>

namespace events {
namespace {

// Both ends of the range are included and no space is added around the number: prefix "ЗОНА" with
// suffix " РАЗР.БАТ.ПРД" gives "ЗОНА1 РАЗР.БАТ.ПРД".
void numbered(QStringList& out, const char* prefix, int from, int to, const char* suffix = "") {
    for (int n = from; n <= to; ++n)
        out << QString::fromUtf8(prefix) + QString::number(n) + QString::fromUtf8(suffix);
}

void texts(QStringList& out, std::initializer_list<const char*> items) {
    for (const char* t : items)
        out << QString::fromUtf8(t);
}

// The order of the calls is the numbering: a text added or removed in the middle shifts the code
// of every text after it.
QStringList buildTable() {
    QStringList t;
    texts(t, {"[Нет]", "АВТОТЕСТ."});
    numbered(t, "ОТМЕНА ПОЛЬЗ. ", 1, 15);
    texts(t, {"ЭЛЕКТР.БЛОКИРОВКА", "ПЕРЕУСТ. ЦЕПИ WD", "ВОССТ.НЕИСПР.ШЛЕЙФ", "ВОССТ.НЕИСПР.СИР.",
              "ОШИБКА СВЯЗИ.", "НЕИСПРАВН.ШЛЕЙФА"});
    texts(t, {"ПЕРЕГОР. ПРЕД.СИР.", "ОПАСНОСТЬ", "ДИСТАНЦ.ТРЕВ.КН.", "ТРЕВОЖНАЯ КНОПКА",
              "ПРИНУЖДЕНИЕ.", "РАЗРЯД БАТАРЕИ."});
    texts(t, {"ВОССТАН. БАТАРЕИ", "ПОТЕРЯ СЕТ.ПИТАНИЯ", "ВОССТАН.СЕТ.ПИТАН.", "ПЕРЕДАТ.ЗАБЛОКИР.",
              "НАПАДЕНИЕ."});
    numbered(t, "СНЯТА ОХР.ПОЛЬЗ.", 1, 16);
    texts(t, {"ТРЕВ.КН.БЕЗ СИГНАЛ", "ЗАВЕРШЕН.ПРОГРАМ.", "ВЫЗОВ ТЕХ СЛУЖ", "ПРИБЫТ ТЕХ СЛУЖ",
              "ПРИБЫТИЕ ГБР", "ОТМЕТКА ГБР"});
    texts(t, {"НАРУШ ТЛФ ЛИНИИ", "ВОССТ ТЛФ ЛИНИИ"});
    numbered(t, "ЗОНА", 1, 8, " РАЗР.БАТ.ПРД");
    numbered(t, "ПОСТ.ОХР.ПОЛЬЗ.", 1, 16);
    numbered(t, "ВЫПОЛНЕН.КОМ.", 1, 4);
    texts(t, {"ВЗЛОМ", "ПРИНТЕР ОТКЛЮЧЕН.", "ОШИБКА ПАМЯТИ", "ТЕСТ СИСТЕМЫ", "ВКЛЮЧ ПРИБОРА 1",
              "ОТКЛЮЧ ПРИБОРА 1"});
    texts(t, {"ВКЛЮЧ ПРИБОРА 2", "ОТКЛЮЧ ПРИБОРА 2", "ВКЛЮЧ ПРИБОРА 3", "ОТКЛЮЧ ПРИБОРА 3",
              "ВКЛЮЧ ПРИБОРА 4", "ОТКЛЮЧ ПРИБОРА 4"});
    // Zone 1 lands at position 98, which is code 97; zone n has code 96 + n.
    numbered(t, "ТРЕВОГА ЗОНЫ ", 1, 24);
    numbered(t, "ЗАДЕРЖКА ТР.ЗОНЫ ", 1, 3);
    texts(t, {"УТ АХОВ1ПДК АМ", "УТ АХОВ3ПДК АМ", "УТ АХОВ5ПДК ХЛ", "УТ АХОВ20ПДК ХЛ",
              "УТ АХОВ25ПДК АМ"});
    numbered(t, "ИСКЛЮЧ.ОХР.ЗОНЫ ", 1, 24);
    texts(t, {"СИГН.ПОЖАР.СЛ.ОХР.", "СИГН.ПОЖ/ОП.СЛ.ОХР", "ОШИБКА ПАТР.СЛ.ОХР", "ВКЛ.СИСТ.СЛ.ОХР.",
              "ВЫКЛ.СИСТ.СЛ.ОХР.", "ВМЕШАТ.СЛ.ОХР."});
    texts(t, {"НЕПОДЧИНЕН.СЛ.ОХР.", "ЗАВРЕШ.ПАТР.СЛ.ОХР"});
    numbered(t, "ВОССТАНОВ. ЗОНЫ ", 1, 24);
    texts(t, {"НАПАДЕН. ИЗ ЗАСАДЫ", "НАЖАТА ТР.КН.КЛАВ.", "ВСКРЫТА КЛАВ.", "ОШИБКА ПЕРЕПР.ПЗУ",
              "УТЕЧКА ГАЗА", "ТЕСТ ПОЖ. СИСТЕМЫ"});
    texts(t, {"К.З. СИРЕНЫ", "ПЕРЕУСТ.ПОЖ.СИСТЕМ"});
    numbered(t, "ПОЖАР В ЗОНЕ ", 1, 24, ".");
    texts(t, {"ТРЕВ. С ЗАДЕРЖКОЙ.", "ДОПОЛНИТ. ТРЕВОГА.", "РАЗРЯД БАТ.КЛ.ПРД.",
              "НЕИСПР. КЛАВ. ПРД.", "РАЗР.БАТ.ТР.КН.", "ОТКАЗ ТР.КНОПКИ"});
    texts(t, {"ПОБОЧНАЯ НЕСУЩАЯ", "МЕДИЦИНСКАЯ ОПАСН."});
    numbered(t, "НЕИСПРАВН.ЗОНЫ ", 1, 24, ".");
    texts(t, {"ВМЕШАТЕЛЬСТВО.", "ПОДАЧА ПИТАНИЯ", "ОПАСН ВЗРЫВА", "УГРОЗА ПОЖАРА", "УГРОЗА ЧС",
              "УТЕЧКА ВОДЫ"});
    // Checks the count alone, and only in builds with assertions on; two swapped texts would pass
    // unnoticed.
    Q_ASSERT(t.size() == kEventCount);
    return t;
}

// Keys "0".."254" of section "События"; later duplicates do not override earlier ones.
QHash<int, QString> readEventKeys(const QString& path) {
    QHash<int, QString> keys;
    for (const auto& [key, value] : ini::readSection(path, QString::fromUtf8("События"))) {
        // Decimal without leading zeros, as the keys are written: "0".."254".
        bool ok = false;
        // Comparing the key with the number written back refuses spellings that toInt accepts:
        // "007" parses as 7 but is not "7", so it is skipped.
        const int code = key.toInt(&ok, 10);
        if (!ok || code < 0 || code > 254 || key != QString::number(code) || keys.contains(code))
            continue;
        keys.insert(code, value);
    }
    return keys;
}

} // namespace

// The reference stays valid until the program's static objects are destroyed.
const QStringList& eventTable() {
    static const QStringList table = buildTable();
    return table;
}

QStringList loadEventList(const QString& settingsFilePath) {
    QStringList list = eventTable();
    const QHash<int, QString> keys = readEventKeys(settingsFilePath);
    // The hash has no fixed order, which does no harm: each code occurs once and sets its own
    // entry. Code 0 replaces "АВТОТЕСТ." at position 1 and code 254 the last text, at 255;
    // position 0 cannot be replaced.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        list[it.key() + 1] = it.value();
    return list;
}

} // namespace events
