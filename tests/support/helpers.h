// Small helpers shared by the tests.
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/errors.h"

namespace dalven::testing {

// The error number an action stops with, or nullopt if it returns.
inline std::optional<int> errorOf(auto&& action) {
    try {
        action();
    } catch (const ErrorStop& stop) {
        return stop.number;
    }
    return std::nullopt;
}

// As the run driver does it: the operation ends the program, then the end's work runs once.
inline void runToEnd(Console& console, const std::function<void()>& operation) {
    try {
        operation();
        console.endProgram();
    } catch (const ProgramEnd&) {
    }
    console.finish();
}

// A row of the screen as code page 866 text, the blanks at its end removed.
inline std::string trimmedRow(const Screen& screen, int row) {
    std::string text(screen.rowText(row));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The whole of a file, byte for byte; empty if it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace dalven::testing
