// The key decoder over arbitrary terminal input. The first byte is a marker: wherever it
// stands in the rest, the Escape timeout runs instead of a byte being fed. Every key that
// comes out must be one the program knows, and a timeout leaves nothing held. The same bytes
// are also read as a cursor-position reply.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "fuzz_check.h"

using namespace dalven;

namespace {

// The PC scan codes of the keys the program knows, and Ctrl+2.
bool knownScanCode(int s) {
    if (s == 3 || s == 15) return true;                                 // Ctrl+2, Shift+Tab
    if ((s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50)) return true;  // Alt+letter
    if (s >= 59 && s <= 68) return true;                                // F1-F10
    if (s == 71 || s == 72 || s == 73 || s == 75 || s == 77) return true;
    if (s >= 79 && s <= 83) return true;                                // End Down PgDn Ins Del
    if (s >= 84 && s <= 113) return true;                               // Shift/Ctrl/Alt+F1-F10
    if (s >= 115 && s <= 134) return true;                              // Ctrl keys, Alt+digit, F11, F12
    return false;
}

void checkKeys(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        switch (key.kind) {
            case Key::Character: FUZZ_CHECK(key.code >= 0 && key.code <= 255); break;
            case Key::Extended: FUZZ_CHECK(knownScanCode(key.code)); break;
            case Key::Break: FUZZ_CHECK(key.code == 0); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t marker = data[0];
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (std::size_t i = 1; i < size; ++i) {
        const std::size_t before = keys.size();
        if (data[i] == marker) {
            decoder.timeout(keys);
            FUZZ_CHECK(!decoder.pending());
        } else {
            decoder.feed(data[i], keys);
        }
        // One byte or one timeout completes at most a few keys (ESC ESC and a byte of its own).
        FUZZ_CHECK(keys.size() - before <= 3);
    }
    decoder.timeout(keys);
    FUZZ_CHECK(!decoder.pending());
    checkKeys(keys);
    // Every key takes at least one byte, except the Escapes a timeout gives for held bytes.
    FUZZ_CHECK(keys.size() <= 2 * size);

    // The same bytes as a cursor-position reply: numbers within their bound, a place inside.
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<PositionReply> reply = findPositionReply(bytes)) {
        FUZZ_CHECK(reply->row >= 1 && reply->row <= kMaxPosition);
        FUZZ_CHECK(reply->column >= 1 && reply->column <= kMaxPosition);
        FUZZ_CHECK(reply->begin < reply->end && reply->end <= size && bytes[reply->end - 1] == 'R');
    }
    return 0;
}
