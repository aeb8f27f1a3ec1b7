/*
 * Turns a run's scores into a result card (the analogues, the top rows and a line to share) and
 * draws part of that card on the console. Each lookup ranks its own copy of the scores in a
 * RankedTable, then goes from a row's label back to the entry's index, because ranking swaps
 * values and labels but keeps no index. Index 0 travels through the card as the mark of no
 * analogue and selects the fallback texts. Literals are converted from UTF-8 as they are joined;
 * labels are joined as they come.
 */
#include "results/profile_screen.h"

#include "bank/profiles.h"
#include "console/cp866.h"
#include "console/numbers.h"

namespace dalven {

namespace {

// The full report's own table of these scores decides, so that ties fall as its rows show them.
RankedTable ranked(int entries, const float* scores, const std::string* labels) {
    // A local table, so that ranking here leaves the one shared through ReportInputs alone.
    // Entries must not exceed RankedTable::kCapacity.
    RankedTable table;
    for (int i = 1; i <= entries; ++i) {
        table.value[i] = scores[i];
        table.label[i] = labels[i];
    }
    table.count = entries;
    table.rank();
    return table;
}

// The entry whose label a row of the table shows (labels are distinct).
Analogue rowOf(const RankedTable& table, int row, int entries, const std::string* labels) {
    for (int i = 1; i <= entries; ++i)
        if (labels[i] == table.label[row]) return {i, table.percentage(row)};
    // Reached when no entry carries the row's label; index 0 then reads as no analogue.
    return {};
}

}  // namespace

Analogue topAnalogue(int entries, const float* scores, const std::string* labels) {
    RankedTable table = ranked(entries, scores, labels);
    // Row 1 holds the largest value after ranking, so this one test covers all rows. The total
    // needs its own test: scores of 5 and -8 put 5 in row 1, but the total of -3 would give it a
    // share of -166.67.
    if (table.value[1] <= 0 || table.total <= 0) return {};
    return rowOf(table, 1, entries, labels);
}

std::vector<Analogue> firstRows(int entries, const float* scores, const std::string* labels, int rows) {
    RankedTable table = ranked(entries, scores, labels);
    std::vector<Analogue> first;
    // The second bound keeps to the rows filled above: 3 rows asked of 2 entries give 2.
    for (int row = 1; row <= rows && row <= entries; ++row) first.push_back(rowOf(table, row, entries, labels));
    return first;
}

std::string percentageText(float percentage) {
    // The field may start with blanks, which are cut off here. It must hold something other than
    // blanks, since substr throws when find_first_not_of finds nothing.
    std::string field = formatNumberField(percentage, 3, 2);
    return field.substr(field.find_first_not_of(' '));
}

// Both labels must already be in code page 866, because they are joined without conversion.
std::string shareLine(const std::string& race, const std::string& profession) {
    std::string line = utf8ToCp866("Дальвен Тест");
    if (!race.empty() && !profession.empty())
        return line + utf8ToCp866(": я ") + race + utf8ToCp866(", по ремеслу ") + profession + utf8ToCp866(". Арда предупреждена.");
    if (!race.empty()) return line + utf8ToCp866(": я ") + race + utf8ToCp866(", а ремесла мне Арда еще не придумала.");
    if (!profession.empty())
        return line + utf8ToCp866(": по ремеслу я ") + profession + utf8ToCp866(", а народа моего Арда не знает.");
    return line + utf8ToCp866(" не нашел мне пары в Средиземье. Арда такого еще не видала.");
}

ResultCard resultCard(const ScoreSheet& scores, const RaceScale& races, const ProfessionScale& professions, int raceCount) {
    ResultCard card;
    card.race = topAnalogue(raceCount, scores.races.data(), races.data());
    card.profession = topAnalogue(kProfessionCount, scores.professions.data(), professions.data());
    // These rows are filled even when the analogue above has index 0, since firstRows does not
    // look at the values.
    card.races = firstRows(raceCount, scores.races.data(), races.data(), 3);
    card.professions = firstRows(kProfessionCount, scores.professions.data(), professions.data(), 3);
    // Index 0 becomes an empty string instead of element 0 of the labels, and shareLine picks its
    // wording by which of the two is empty.
    card.shareLine = shareLine(card.race.index ? races[card.race.index] : std::string(),
                               card.profession.index ? professions[card.profession.index] : std::string());
    return card;
}

namespace {

// One half of the screen: the analogue's label and share, its title and lines; or the word that
// none stands out.
void showAnalogue(Console& console, const char* kind, const Analogue& analogue, const std::string* labels,
                  const Profile& (*profileOf)(int), const char* noneUtf8) {
    console.setColor(13);
    if (analogue.index == 0) {
        console.printText(utf8ToCp866(std::string(kind) + ": аналога нет"), true);
        console.setColor(7);
        console.printText(utf8ToCp866(noneUtf8), true);
        return;
    }
    console.printText(utf8ToCp866(std::string(kind) + ": ") + labels[analogue.index] + ", " + percentageText(analogue.percentage) + " %",
                      true);
    // Index 0 has returned above, so profileOf is asked for a real entry. The title and lines are
    // printed unconverted, like the labels.
    const Profile& profile = profileOf(analogue.index);
    console.setColor(14);
    console.printText(profile.title, true);
    console.setColor(7);
    for (int i = 0; i < profile.lineCount; ++i) console.printText(profile.lines[i], true);
}

}  // namespace

void ProfileScreen::show() {
    Console& console = in.console;
    ResultCard card = resultCard(in.scores, in.races, in.professions, in.raceCount);
    console.clearScreen();
    console.setColor(3);
    console.printText(utf8ToCp866("Ваш аналог в Средиземье"), true);
    console.printText("", true);
    showAnalogue(console, "Раса", card.race, in.races.data(), raceProfile,
                 "Ни одна раса не выделяется: Средиземье не узнает в вас своего.");
    console.printText("", true);
    showAnalogue(console, "Профессия", card.profession, in.professions.data(), professionProfile,
                 "Ни одно ремесло не выделяется: гильдии Средиземья разводят руками.");
    console.printText("", true);
    console.setColor(9);
    console.printText(card.shareLine, true);
    console.setColor(7);
    // Holds the screen until a key is pressed, as the reports do, before the run goes on.
    console.waitKey();
}

}  // namespace dalven
