// A device file as the device folder lists it: only the identity at the start of its
// first line. A header is read or refused with a message that names the file, and a
// header with numbers is also one with texts.
#include "fuzz_support.h"

#include "database/device_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    const QString path = fuzz::writeScratch(QStringLiteral("1_01001.dev"), fuzz::bytes(data, size));
    const device_db::HeaderRead texts = device_db::readHeader(path, device_db::Need::Texts);
    const device_db::HeaderRead numbers = device_db::readHeader(path, device_db::Need::Numbers);
    for (const device_db::HeaderRead* r : {&texts, &numbers})
        FUZZ_CHECK(r->ok() || r->error.contains(QStringLiteral("1_01001.dev")), r->error);
    if (numbers.ok()) {
        FUZZ_CHECK(texts.ok() && texts.header.objName == numbers.header.objName &&
                       texts.header.simCard == numbers.header.simCard,
                   numbers.header.objName);
        FUZZ_CHECK(numbers.header.objNum >= 0 && numbers.header.startCode >= 0,
                   QString::number(numbers.header.objNum));
    }
    return 0;
}
