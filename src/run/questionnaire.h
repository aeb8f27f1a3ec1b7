// The 52 questions, one screen each; the chosen answers' weights are added to the scores.
#pragma once

#include "bank/bank_cursor.h"
#include "console/console.h"
#include "results/score_sheet.h"
#include "run/run_options.h"

namespace dalven {

// Asks every question and clears negative totals at the end. Escape at a choice ends the program.
void runQuestionnaire(Console& console, BankCursor& cursor, ScoreSheet& scores, const RunOptions& options);

// Escape's way out, at the title screen and at a choice: the screen cleared, one line, the end.
[[noreturn]] void abortRun(Console& console);

}  // namespace dalven
