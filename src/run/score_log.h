// The score log: the 32 scores of a run in a text file, to show the reports again later.
#pragma once

#include <string>
#include <string_view>

#include "bank/bank_cursor.h"
#include "console/console.h"
#include "results/score_sheet.h"

namespace dalven {

// Asks for a file name; a non-empty one gets the 32 scores, one per line in list form.
void saveToLog(Console& console, const ScoreSheet& scores);

// Asks for a file name, reads the 32 scores from it, and moves the cursor past the question records.
void replayFromLog(Console& console, BankCursor& cursor, ScoreSheet& scores);

// The text of a log: every score in list form with CR LF.
std::string logText(const ScoreSheet& scores);

// Writes a log under a typed name. The user's own plain file is replaced in one step, so that a
// failure at any point leaves the earlier file whole and nothing behind; any other file the name
// leads to (through links, to a device, a pipe, another user's file) is written over where it is,
// as the kernel lets the user. Throws ErrorStop.
void writeLogFile(std::string_view name, std::string_view text);

// How long an input that is not a plain file may keep the reader waiting for its next byte.
constexpr int kLogSilenceMs = 10000;

// Reads the 32 scores from the log under a typed name. Throws ErrorStop.
void readLogScores(std::string_view name, ScoreSheet& scores, int silenceMs = kLogSilenceMs);

// A typed name (code page 866) as the host's file system spells it: in the encoding of
// `codeset`, by default the locale's, UTF-8 when the locale names none. Throws ErrorStop
// (kBadFileName) for a name that the encoding cannot spell.
std::string hostFileName(std::string_view typed, const char* codeset = nullptr);

// The error number of a name the file system cannot take as typed (kBadFileName), or 0.
int checkFileName(std::string_view name);

}  // namespace dalven
