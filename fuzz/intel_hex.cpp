// An Intel HEX file as the firmware image is built from it. A file is converted or
// refused with the line at fault; an image never reaches past the last record kept.
#include "fuzz_support.h"

#include "exchange/firmware_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    const firmware::Conversion c = firmware::convertHex(fuzz::bytes(data, size));
    switch (c.result) {
    case firmware::Conversion::Result::Done:
        FUZZ_CHECK(c.image.size() < firmware::kAddressLimit + 256, c.message);
        break;
    case firmware::Conversion::Result::ChecksumError:
    case firmware::Conversion::Result::BadLine:
        FUZZ_CHECK(c.line >= 1 && c.image.isEmpty() && !c.message.isEmpty(), c.message);
        break;
    case firmware::Conversion::Result::Unreadable:
        FUZZ_CHECK(!c.message.isEmpty(), c.message);
        break;
    }
    return 0;
}
