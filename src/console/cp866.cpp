/*
 * Converts between single-byte code page 866 texts and Unicode. Going out, each code becomes a
 * code point through the two tables and then one to three UTF-8 bytes; coming in, UTF-8 is decoded
 * by hand and each code point is looked up in the other direction. The two directions are not
 * exact inverses: low codes are drawn as glyphs, but those glyphs do not convert back.
 */
#include "console/cp866.h"

#include <array>

namespace dalven {

namespace {

// Codes 0 to 31 as the PC draws them; code 0 is a blank.
constexpr char32_t kLowGlyphs[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

// Codes 128 to 255.
constexpr char32_t kHighCodes[128] = {
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',
};

}  // namespace

char32_t cp866ToUnicode(unsigned char code) {
    if (code < 32) return kLowGlyphs[code];
    // This test must come before the next one, which would pass 127 through as a control
    // character.
    if (code == 127) return U'⌂';
    if (code < 128) return code;
    return kHighCodes[code - 128];
}

int unicodeToCp866(char32_t codePoint) {
    // Code 1 is drawn as a smiley, yet the smiley's code point gives -1, since only kHighCodes is
    // searched below.
    if (codePoint < 128) return static_cast<int>(codePoint);
    // The Cyrillic letters run on without a break in Unicode but stand in two blocks here, 128 to
    // 175 and 224 to 239, with the line-drawing codes between them.
    if (codePoint >= U'А' && codePoint <= U'п') return static_cast<int>(codePoint - U'А') + 128;
    if (codePoint >= U'р' && codePoint <= U'я') return static_cast<int>(codePoint - U'р') + 224;
    for (int i = 0; i < 128; ++i) {
        if (kHighCodes[i] == codePoint) return i + 128;
    }
    return -1;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The first Cyrillic capital, 0x410, gives 0xD0 0x90.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp866ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) appendUtf8(out, cp866ToUnicode(c));
    return out;
}

std::string utf8ToCp866(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length; 0 marks a byte that cannot start a
        // character, such as a stray continuation byte.
        int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the lead byte is dropped, so a good character right behind it survives: 0xD0 0x41
        // still gives A.
        if (!valid) {
            ++i;
            continue;
        }
        i += length;
        int code = unicodeToCp866(c);
        if (code >= 0) out += static_cast<char>(code);
    }
    return out;
}

bool writesUtf8(std::string_view codeset) {
    // An empty name counts as UTF-8; ANSI_X3.4-1968 is the name glibc gives the plain C locale's
    // ASCII.
    return codeset.empty() || codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
           codeset == "ASCII";
}

}  // namespace dalven
