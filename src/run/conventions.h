// The two command lines a terminal user tries first on a new program: exactly "--help" (or
// "-h") and exactly "--version". They print a text and end; every other command line, these
// words among others included, is the questionnaire's own (its switches ignore what they do not
// know).
#pragma once

#include <string>
#include <string_view>

namespace dalven {

enum class Convention { None, Help, Version };

Convention conventionOf(int argc, const char* const* argv);

// The text to print, UTF-8: the usage (what the program is, its switches (those of the title
// screen in its words), where the manual is) or the name and version.
std::string conventionText(Convention convention, std::string_view version);

}  // namespace dalven
