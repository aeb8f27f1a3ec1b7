// The profile screen of /INFO, after the reports: the race and the profession the taker most
// resembles, with their shares and profiles, and a line to copy into a message.
#pragma once

#include <string>
#include <vector>

#include "results/reports.h"

namespace dalven {

// The entry that heads the full report's table of these scores, with the percentage its row
// shows; index 0 when none stands out (no value above 0, or values that add up to 0 or less).
struct Analogue {
    int index = 0;
    float percentage = 0;
};
Analogue topAnalogue(int entries, const float* scores, const std::string* labels);

// The first `rows` rows of that table, whatever their values: entry and percentage, in order.
std::vector<Analogue> firstRows(int entries, const float* scores, const std::string* labels, int rows);

// The percentage as the profile screen writes it: the report's digits, without the padding.
std::string percentageText(float percentage);

// The line to share, in code page 866; an empty label is a scale where no analogue stands out.
std::string shareLine(const std::string& race, const std::string& profession);

// Everything a view of the results shows, from the full report's tables: the analogues, the
// first three rows of each table, and the line to share. The profile screen shows part of it;
// a platform with a view of its own (the web page's card) is handed all of it.
struct ResultCard {
    Analogue race, profession;
    std::vector<Analogue> races, professions;
    std::string shareLine;
};
ResultCard resultCard(const ScoreSheet& scores, const RaceScale& races, const ProfessionScale& professions, int raceCount);

struct ProfileScreen {
    ReportInputs& in;
    void show();
};

}  // namespace dalven
