// The bank cursor over arbitrary lines. The first byte says how many control bytes follow;
// the rest, split at line feeds, is the bank. Each control byte picks the next read (text,
// number, or a skip of 1 to 8 items); they are used in a ring until the cursor stops the
// program. Every line is a buffer of its own size, so a read past a line is caught.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "bank/bank_cursor.h"
#include "bank/bank_lines.h"
#include "console/errors.h"
#include "fuzz_check.h"

namespace dalven {
// The cursor's default constructor reads the embedded bank; these targets never use it.
const std::string_view kBankLines[] = {std::string_view(" \"\"")};
const std::size_t kBankLineCount = 1;
}  // namespace dalven

using namespace dalven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t controlCount = std::min<std::size_t>(data[0] % 16, size - 1);
    std::span<const std::uint8_t> control(data + 1, controlCount);
    std::span<const std::uint8_t> bank(data + 1 + controlCount, size - 1 - controlCount);

    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= bank.size(); ++i) {
        if (i < bank.size() && bank[i] != '\n') continue;
        const std::size_t length = i - from;
        storage.push_back(std::make_unique<char[]>(length));
        for (std::size_t k = 0; k < length; ++k) storage.back()[k] = static_cast<char>(bank[from + k]);
        lines.emplace_back(storage.back().get(), length);
        from = i + 1;
    }

    BankCursor cursor{std::span<const std::string_view>(lines)};
    // Each item takes at least one character, comma or line end of the bank.
    const std::size_t mostItems = bank.size() + lines.size() + 1;
    std::size_t reads = 0;
    for (std::size_t step = 0;; ++step) {
        const std::uint8_t c = controlCount ? control[step % controlCount] : 0;
        const bool wasAtEnd = cursor.atEnd();
        try {
            switch (c % 3) {
                case 0: {
                    std::string text = cursor.readText();
                    FUZZ_CHECK(text.find('\n') == std::string::npos);
                    reads += 1;
                    break;
                }
                case 1:
                    FUZZ_CHECK(std::isfinite(cursor.readNumber()));
                    reads += 1;
                    break;
                default: {
                    const int count = 1 + (c >> 2) % 8;
                    cursor.skipItems(count);
                    reads += static_cast<std::size_t>(count);
                    break;
                }
            }
        } catch (const ErrorStop& stop) {
            FUZZ_CHECK(stop.number == kOutOfData || stop.number == kSyntaxError || stop.number == kOverflow ||
                       stop.number == kTypeMismatch);
            // "Out of DATA" exactly when the cursor stands at the end.
            if (stop.number == kOutOfData) FUZZ_CHECK(cursor.atEnd());
            if (wasAtEnd) FUZZ_CHECK(stop.number == kOutOfData);
            break;
        }
        FUZZ_CHECK(!wasAtEnd);
        FUZZ_CHECK(reads <= mostItems);
    }
    return 0;
}
