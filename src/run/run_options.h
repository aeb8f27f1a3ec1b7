// The switches of the command line.
#pragma once

#include <string>
#include <string_view>

namespace dalven {

struct RunOptions {
    bool load = false;           // /LOAD: the scores come from a score log
    bool noWait = false;         // /NOW: no key guard before a choice
    bool excludeTwo = false;     // /SER: races 20 and 21 left out of the reports
    bool noFull = false;         // /SIM
    bool noGrouped = false;      // /GR
    bool noSignificant = false;  // /NOC
    bool info = false;           // /INFO: the profile screen after the reports

    // The arguments joined by blanks, leading blanks dropped, cut at a carriage return,
    // a-z upper-cased; each switch is a plain substring anywhere in that text.
    static RunOptions fromCommandLine(std::string_view commandLine);
};

// The arguments of the process as one text.
std::string joinArguments(int argc, char** argv);

}  // namespace dalven
