// What the terminal's terminfo entry says about erasing.
#pragma once

namespace dalven {

// Whether the terminal named `term` erases (ECH, scrolling) with the current background and
// has ECH at all: terminfo's bce and ech. Without an entry, no: blanks are then written as
// blanks, which shows right on every terminal.
bool erasesWithBackground(const char* term);

}  // namespace dalven
