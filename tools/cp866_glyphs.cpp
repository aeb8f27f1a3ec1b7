// Writes the code points of every glyph the screen can show (code page 866 as the program draws
// it) as "U+XXXX" lines, for the font subset bundled with the web edition.
#include <cstdio>

#include "console/cp866.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cp866_glyphs OUTPUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    for (int code = 0; code < 256; ++code)
        std::fprintf(out, "U+%04X\n", static_cast<unsigned>(dalven::cp866ToUnicode(static_cast<unsigned char>(code))));
    return std::fclose(out) == 0 ? 0 : 1;
}
