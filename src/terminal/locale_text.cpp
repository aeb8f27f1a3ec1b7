/*
 * Converts UTF-8 text to the locale's encoding, looking the codeset up on each call and passing
 * text through unchanged when none is needed or iconv cannot open it; the conversion loop works on
 * a descriptor its caller opens and closes.
 */
#include "terminal/locale_text.h"

#include <cerrno>
#include <vector>

#include <langinfo.h>

#include "console/cp866.h"

namespace dalven {

const char* nonUtf8Codeset() {
    // Until setlocale has been called, this describes the C locale.
    const char* codeset = nl_langinfo(CODESET);
    return !codeset || writesUtf8(codeset) ? nullptr : codeset;
}

std::string convert(iconv_t cd, std::string_view in) {
    std::string out;
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Kept before the result is checked: iconv may convert part of the input and then stop.
        out.append(buffer.data(), dst);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            if (errno == EINVAL) break;  // an unfinished character at the end
            // A character the other side cannot hold: skip it.
            ++src;
            --srcLeft;
            // Continuation bytes go with their first byte: E2 82 AC in UTF-8 input leaves one '?',
            // not three.
            while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
                ++src;
                --srcLeft;
            }
            out += '?';
        }
    }
    return out;
}

std::string utf8ToLocale(std::string_view utf8) {
    const char* codeset = nonUtf8Codeset();
    if (!codeset) return std::string(utf8);
    iconv_t cd = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::string text = convert(cd, utf8);
    iconv_close(cd);
    return text;
}

}  // namespace dalven
