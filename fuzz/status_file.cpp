// A status file as the page opens it: its first line, then the record in it.
#include "fuzz_support.h"

#include "sms/status_file.h"
#include "sms/status_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    const QString path = fuzz::writeScratch(QStringLiteral("input.sts"), fuzz::bytes(data, size));
    const status_file::Loaded loaded = status_file::load(path);
    if (!loaded.ok()) {
        // A refusal must come with no text, so a caller cannot mistake a partly read line for a
        // status.
        FUZZ_CHECK(loaded.text.isEmpty(), loaded.error);
        return 0;
    }
    FUZZ_CHECK(loaded.text.size() <= status_file::kMaxReadBytes &&
                   !loaded.text.contains(QLatin1Char('\n')) &&
                   !loaded.text.contains(QLatin1Char('\r')),
               loaded.text);
    // A loaded line need not be a status, so a parse refusal is no failure here. The page is built
    // only from a parsed record, and its result is dropped: this step just has to finish.
    const status::Parsed parsed = status::parseStatusText(loaded.text);
    if (parsed.ok())
        (void)status::pageLines(status::describe(parsed.record, 1234));
    return 0;
}
