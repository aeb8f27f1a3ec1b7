// The decoder that turns the bytes a terminal sends into keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace dalven {

// The scan code of Alt with a letter (a-z, either case), a digit, '-' or '=', or 0 if none.
int altScanCode(char c);

// A cursor-position reply, ESC [ row ; column R, as found among other bytes.
struct PositionReply {
    std::size_t begin, end;  // its place in the bytes
    int row, column;         // each at most kMaxPosition, however many digits came
};
constexpr int kMaxPosition = 9999;

// The first well-formed reply in `bytes` with both numbers from 1 up, or nullopt.
std::optional<PositionReply> findPositionReply(std::string_view bytes);

// Decodes the UTF-8 bytes a terminal sends into keys. Escape sequences of the xterm family,
// VT220, the Linux console, rxvt, tmux and screen become extended keys; an unknown or broken
// sequence is dropped whole. A character that code page 866 cannot hold is dropped.
class KeyDecoder {
public:
    // Takes one byte; the keys it completes are appended to `out`.
    void feed(unsigned char byte, std::vector<Key>& out);

    // No byte came within the Escape timeout: a lone Escape becomes the key 27 (Escape),
    // an unfinished sequence or UTF-8 character is dropped.
    void timeout(std::vector<Key>& out);

    // True while bytes are held back waiting for the rest of a sequence.
    bool pending() const { return !held_.empty(); }

private:
    void start(unsigned char byte, std::vector<Key>& out);
    void continueUtf8(unsigned char byte, std::vector<Key>& out);
    void continueEscape(unsigned char byte, std::vector<Key>& out);
    void finishSequence(unsigned char final, std::vector<Key>& out);

    std::string held_;         // an Escape, a sequence or a UTF-8 character begun
    bool overflowed_ = false;  // the held sequence outgrew its bound; its rest is skipped
};

}  // namespace dalven
