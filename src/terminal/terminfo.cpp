#include "terminal/terminfo.h"

#ifdef DALVEN_TERMINFO
// term.h defines macros named like the capabilities (columns, lines, ...): kept to this file.
#include <term.h>
#include <unistd.h>
#endif

namespace dalven {

bool erasesWithBackground(const char* term) {
#ifdef DALVEN_TERMINFO
    if (!term || !*term) return false;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != 0) return false;  // ERR: no entry, or no terminfo
    char* ech = tigetstr("ech");
    bool result = tigetflag("bce") > 0 && ech != nullptr && ech != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    return result;
#else
    (void)term;
    return false;
#endif
}

}  // namespace dalven
