// A status text as a panel's answer carries it: split into its fields and described as
// the page shows it. A text that is read is kept in a status file; the file read back
// gives the same record and the same page.
#include "fuzz_support.h"

#include "sms/status_file.h"
#include "sms/status_record.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    if (size < 2)
        return 0;
    // The first byte picks the object the page names; the rest is the text, one
    // character per byte as the PDU decoder gives it (7-bit codes and above).
    const int objNum = data[0] * 131;
    const QString text = QString::fromLatin1(fuzz::bytes(data + 1, size - 1));

    const status::Parsed parsed = status::parseStatusText(text);
    if (!parsed.ok()) {
        FUZZ_CHECK(parsed.record == status::StatusRecord{}, parsed.error);
        return 0;
    }
    const status::StatusTexts shown = status::describe(parsed.record, objNum);
    const QStringList lines = status::pageLines(shown);
    FUZZ_CHECK(!lines.isEmpty(), text);

    const QDateTime when(QDate(2026, 12, 14), QTime(19, 30));
    const status_file::Saved saved = status_file::save(fuzz::scratch(), objNum, 3, text, when);
    FUZZ_CHECK(saved.ok(), saved.error);
    const status_file::Loaded loaded =
        status_file::load(QDir(status_file::folder(fuzz::scratch())).filePath(saved.name));
    FUZZ_CHECK(loaded.ok(), loaded.error);
    const status::Parsed again = status::parseStatusText(loaded.text);
    FUZZ_CHECK(again.ok() && again.record == parsed.record,
               text + QStringLiteral(" / ") + loaded.text);
    FUZZ_CHECK(status::pageLines(status::describe(again.record, objNum)) == lines, loaded.text);
    return 0;
}
