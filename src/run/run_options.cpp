/*
 * Joins the process arguments into one text and finds the switches in it by substring search.
 * Nothing is split into words, so "/sim/gr" sets two switches and unknown text is ignored.
 */
#include "run/run_options.h"

namespace dalven {

RunOptions RunOptions::fromCommandLine(std::string_view commandLine) {
    while (!commandLine.empty() && commandLine.front() == ' ') commandLine.remove_prefix(1);
    // Without a carriage return find gives npos, and substr keeps the whole text.
    commandLine = commandLine.substr(0, commandLine.find('\r'));
    std::string text(commandLine);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto has = [&](const char* name) { return text.find(name) != std::string::npos; };
    RunOptions options;
    options.load = has("/LOAD");
    options.noWait = has("/NOW");
    options.excludeTwo = has("/SER");
    options.noFull = has("/SIM");
    options.noGrouped = has("/GR");
    options.noSignificant = has("/NOC");
    options.info = has("/INFO");
    return options;
}

std::string joinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace dalven
