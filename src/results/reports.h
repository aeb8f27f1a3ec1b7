// The three reports shown after the scores are known.
#pragma once

#include "bank/scale_labels.h"
#include "console/console.h"
#include "results/ranked_table.h"
#include "results/score_sheet.h"

namespace dalven {

// What every report reads, all owned by the run driver.
struct ReportInputs {
    Console& console;
    RankedTable& table;
    const ScoreSheet& scores;
    const RaceScale& races;
    const ProfessionScale& professions;
    int raceCount;  // 21, or 19 when races 20 and 21 are excluded
};

// Every race, then every profession, ranked.
struct FullReport {
    ReportInputs& in;
    void show();
};

// The races folded into seven groups.
struct GroupedReport {
    ReportInputs& in;
    void show();
    // The seven group values and labels, in row order before sorting.
    static void fillGroups(RankedTable& table, const ScoreSheet& scores, const RaceScale& races);
};

// A two-second animation, then the races and professions that reach a share of their total.
struct SignificantReport {
    ReportInputs& in;
    void show();

private:
    void animate();
    void showTable(int entries, const float* scores, const std::string* labels, float cutOff, float highlight, const char* heading);
};

}  // namespace dalven
