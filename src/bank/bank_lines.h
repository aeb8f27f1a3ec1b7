// The embedded question bank: code page 866 lines, written at build time from bank.txt.
#pragma once

#include <cstddef>
#include <string_view>

namespace dalven {

extern const std::string_view kBankLines[];
extern const std::size_t kBankLineCount;

}  // namespace dalven
