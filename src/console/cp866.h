// Code page 866: the one character set of the program's texts. Conversion to and from
// Unicode happens only at the edges (terminal output, typed input, file names).
#pragma once

#include <string>
#include <string_view>

namespace dalven {

// The Unicode code point of a code page 866 code. Codes 1 to 31 and 127 map to the PC
// glyphs (smileys, arrows, the house), code 0 to a blank, so nothing drawn is a control.
char32_t cp866ToUnicode(unsigned char code);

// The code page 866 code of a code point, or -1 when the code page cannot hold it.
// Plain ASCII maps to itself, control characters included.
int unicodeToCp866(char32_t codePoint);

// UTF-8 of a code page 866 text, each code drawn as cp866ToUnicode gives it.
std::string cp866ToUtf8(std::string_view text);

// Code page 866 text of a UTF-8 text; characters the code page cannot hold and broken
// UTF-8 are dropped.
std::string utf8ToCp866(std::string_view text);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// True where texts go out in UTF-8 for a locale of this codeset: a UTF-8 locale, and the plain
// C locale, whose ASCII cannot hold the texts.
bool writesUtf8(std::string_view codeset);

}  // namespace dalven
