// An INI file beside the program, as found on a machine: its sections and values read,
// then one value written. The value written reads back as it was given, and every other
// entry of the file reads as before.
#include "fuzz_support.h"

#include "common/ini_file.h"

#include <QStringList>

namespace {

// Each name also gets its own snapshot below, so no two may match when letter case is ignored.
const QStringList kSections = {QStringLiteral("События"), QStringLiteral("Server"),
                               QStringLiteral("s"), QStringLiteral("A")};
const QStringList kKeys = {QStringLiteral("Port"), QStringLiteral("0"), QStringLiteral("k")};
// Forms a reader could trim, unquote, cut at "=" or take for a header or comment; each must
// survive the write unchanged.
const QStringList kValues = {QString(),
                             QStringLiteral("2121"),
                             QStringLiteral(" a "),
                             QStringLiteral("\"q\""),
                             QStringLiteral("x=y"),
                             QStringLiteral("[s]"),
                             QStringLiteral(";c"),
                             QStringLiteral("'"),
                             QStringLiteral("Склад №1"),
                             QStringLiteral("\"a\" \"b\"")};

// Works on its own copy and drops every entry under the key in any letter case, duplicates
// included.
QList<QPair<QString, QString>> without(QList<QPair<QString, QString>> entries, const QString& key) {
    entries.removeIf([&](const auto& e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    // One byte makes all three choices: 43 gives section 43 % 4 = 3 ("A"), key 10 % 3 = 1 ("0")
    // and value 2 % 10 = 2 (" a ").
    const QString& section = kSections[data[0] % kSections.size()];
    const QString& key = kKeys[(data[0] / 4) % kKeys.size()];
    const QString& value = kValues[(data[0] / 16) % kValues.size()];
    const QString path =
        fuzz::writeScratch(QStringLiteral("Exchange.ini"), fuzz::bytes(data + 1, size - 1));

    // Taken before the write and in the order of kSections, so before[i] pairs with kSections[i]
    // in the last loop.
    QList<QList<QPair<QString, QString>>> before;
    for (const QString& s : kSections)
        before << ini::readSection(path, s);
    (void)ini::readString(path, section, key, QStringLiteral("fallback"));

    FUZZ_CHECK(ini::writeString(path, section, key, value), path);
    FUZZ_CHECK(ini::readString(path, section, key) == value, ini::readString(path, section, key));
    for (int i = 0; i < kSections.size(); ++i) {
        const QList<QPair<QString, QString>> after = ini::readSection(path, kSections[i]);
        // Only the written section may change, and there only under the key. Lists are compared,
        // so the order of the other entries must hold too.
        if (kSections[i].compare(section, Qt::CaseInsensitive) == 0)
            FUZZ_CHECK(without(after, key) == without(before[i], key), kSections[i]);
        else
            FUZZ_CHECK(after == before[i], kSections[i]);
    }
    return 0;
}
