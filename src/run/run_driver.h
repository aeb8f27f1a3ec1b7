// The whole run, from the title screen (or the score log) to the end of the program.
#pragma once

#include <functional>
#include <string_view>

#include "bank/bank_cursor.h"
#include "bank/scale_labels.h"
#include "console/console.h"
#include "results/ranked_table.h"
#include "results/score_sheet.h"
#include "run/run_options.h"

namespace dalven {

class RunDriver {
public:
    RunDriver(Device& device, BankCursor cursor = BankCursor());

    // Runs every stage and gives the exit status, 0 in every case.
    int run(std::string_view commandLine);

    // Called once the reports are shown, before the score log is offered: the final scores
    // (races 20 and 21 already cleared under /SER) and their labels, for a platform that shows
    // them in a form of its own.
    using ScoresShown = std::function<void(const ScoreSheet&, const RaceScale&, const ProfessionScale&)>;
    void onScoresShown(ScoresShown hook) { scoresShown_ = std::move(hook); }

    const ScoreSheet& scores() const { return scores_; }
    // 21, or 19 once races 20 and 21 are left out.
    int raceCount() const { return raceCount_; }
    const Console& console() const { return console_; }

private:
    void stages(std::string_view commandLine);
    void runTitle();
    void runIntro();

    Console console_;
    BankCursor cursor_;
    RunOptions options_;
    ScoreSheet scores_;
    RaceScale races_;
    ProfessionScale professions_;
    int raceCount_ = kRaceCount;
    RankedTable table_;
    ScoresShown scoresShown_;
};

}  // namespace dalven
