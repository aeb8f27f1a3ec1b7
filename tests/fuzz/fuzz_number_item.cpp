// readNumberItem over a score log of arbitrary bytes, item after item, until the program
// would stop. Every item read takes at least one byte, so the loop ends.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/errors.h"
#include "console/numbers.h"
#include "fuzz_check.h"

using namespace dalven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto buffer = std::make_unique<char[]>(size);
    for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(data[i]);
    StringByteStream in(std::string_view(buffer.get(), size));

    std::size_t items = 0;
    for (;;) {
        const std::size_t before = in.position();
        float value = 0;
        try {
            value = readNumberItem(in);
        } catch (const ErrorStop& stop) {
            FUZZ_CHECK(stop.number == kInputPastEndOfFile || stop.number == kOverflow ||
                       stop.number == kTypeMismatch);
            break;
        }
        FUZZ_CHECK(std::isfinite(value));
        FUZZ_CHECK(in.position() > before);
        FUZZ_CHECK(in.position() <= size);
        FUZZ_CHECK(++items <= size);
    }
    return 0;
}
