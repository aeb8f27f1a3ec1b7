// Text in the encoding of the locale: the program's screens and its --help and --version texts.
#pragma once

#include <string>
#include <string_view>

#include <iconv.h>

namespace dalven {

// The locale's encoding when text must be converted to it from UTF-8; nullptr when UTF-8 itself
// is written: in a UTF-8 locale and in the plain C locale, whose ASCII cannot hold the texts.
const char* nonUtf8Codeset();

// Converts with iconv; a character the other side cannot hold becomes "?".
std::string convert(iconv_t cd, std::string_view in);

// UTF-8 text in the locale's encoding.
std::string utf8ToLocale(std::string_view utf8);

}  // namespace dalven
