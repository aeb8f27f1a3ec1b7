/*
 * Fills one shared ranked table for three reports and lets the table sort, print and wait for a
 * key. The full report ranks all entries, the grouped one first folds races into seven sums, and
 * the significant one drops small values before ranking. Each report sets rows, count and
 * threshold before it calls the table's show, because the table keeps what the previous report
 * left. The score sheet is never changed; sorting works on copies.
 */
#include "results/reports.h"

#include <algorithm>

#include "console/cp866.h"
#include "console/settings.h"

namespace dalven {

namespace {

// One table of the full report: every entry ranked under its heading.
void showWholeTable(ReportInputs& in, int entries, const float* scores, const std::string* labels, const char* heading) {
    for (int i = 1; i <= entries; ++i) {
        in.table.value[i] = scores[i];
        in.table.label[i] = labels[i];
    }
    in.table.count = entries;
    // Shares above this are highlighted. As a float it lies slightly above 0.1, so 6 of a total of
    // 50 is highlighted and 5 of 50 is not.
    in.table.threshold = 0.1f;
    in.console.clearScreen();
    in.console.setColor(3);
    in.console.printText(utf8ToCp866(heading), true);
    in.console.printText("", true);
    in.console.setColor(7);
    in.table.show(in.console);
}

}  // namespace

void FullReport::show() {
    showWholeTable(in, in.raceCount, in.scores.races.data(), in.races.data(), "Ваша национальная структура");
    showWholeTable(in, kProfessionCount, in.scores.professions.data(), in.professions.data(), "Ваша профессиональная структура");
}

// Writes rows 1 to 7 and leaves count and threshold to the caller. Races 20 and 21 enter no group,
// so excluding them does not change these sums.
void GroupedReport::fillGroups(RankedTable& table, const ScoreSheet& scores, const RaceScale& races) {
    const auto& r = scores.races;
    const float fifth = 0.2f;
    table.label[1] = races[1];
    table.value[1] = r[1];
    table.label[2] = utf8ToCp866("Эльф");
    table.value[2] = 0.0f + r[2] + r[3] + r[4] + r[5];
    table.label[3] = utf8ToCp866("Человек");
    table.value[3] = 0.0f + r[6] + r[7] + r[8] + r[9] + r[10] + r[11] + r[12];
    table.label[4] = races[13];
    table.value[4] = r[13];
    table.label[5] = races[14];
    // Race 15 counts for a fifth, and the sum is scaled down: with r[14] = 6 and r[15] = 5 the
    // group gets (1 + 6) / 1.5, about 4.67.
    table.value[5] = (r[15] * fifth + r[14]) / 1.5f;
    table.label[6] = races[16];
    table.value[6] = r[16];
    table.label[7] = races[18];
    table.value[7] = r[17] * fifth + r[18] + r[19];
}

void GroupedReport::show() {
    Console& console = in.console;
    console.clearScreen();
    console.setColor(12);
    console.printText(utf8ToCp866("Укрупненная статистика по расе"), true);
    console.printText("", true);
    console.setColor(7);
    fillGroups(in.table, in.scores, in.races);
    in.table.count = 7;
    in.table.threshold = 0.2f;
    in.table.show(console);
}

void SignificantReport::animate() {
    Console& console = in.console;
    const std::string message = utf8ToCp866("Отбрасывание несущественных значений");
    float t0 = console.clockSeconds();
    do {
        console.clearScreen();
        console.locate(12, 25);
        console.printText(message, true);
        // Set after the text is printed, so it colours the next frame. For a random value from 0
        // up to but not including 1 the result is 1 to 14.
        console.setColor(static_cast<int>(console.randomUnit() * 14.0f + 1.0f));
        // Frames are paced, so the colour changes from frame to frame without flooding the terminal.
        console.pause(kFrameIntervalMs);
    } while (console.secondsSince(t0) < 2.0f);
}

void SignificantReport::showTable(int entries, const float* scores, const std::string* labels, float cutOff, float highlight,
                                  const char* heading) {
    Console& console = in.console;
    RankedTable& table = in.table;
    float total = 0;
    table.count = entries;
    for (int i = 1; i <= entries; ++i) {
        table.value[i] = scores[i];
        table.label[i] = labels[i];
        total = total + scores[i];
    }
    for (int i = 1; i <= entries; ++i) {
        // With a total of 100 and a cut-off of 0.06, a 5 is zeroed and a 7 stays. If all scores
        // are 0, nothing is below the limit and all rows remain.
        if (table.value[i] < total * cutOff) {
            table.value[i] = 0;
            table.count = table.count - 1;
        }
    }
    // Sorts all entries, not just count of them, because the kept values may stand anywhere; the
    // zeroed ones sink below them.
    table.sortRows(entries);
    // With fewer than five rows left the cut is undone: values were zeroed and labels moved, so
    // both are copied afresh and the five largest are shown.
    if (table.count < 5) {
        for (int i = 1; i <= entries; ++i) {
            table.value[i] = scores[i];
            table.label[i] = labels[i];
        }
        table.sortRows(entries);
        table.count = 5;
    }
    console.clearScreen();
    console.printText(utf8ToCp866(heading), true);
    console.printText("", true);
    table.threshold = highlight;
    // The table adds up only the rows it shows, so percentages refer to the kept values: 45 out of
    // a kept sum of 90 shows as 50, even if all scores came to 100.
    table.show(console);
}

void SignificantReport::show() {
    animate();
    showTable(in.raceCount, in.scores.races.data(), in.races.data(), 0.06f, 0.2f, "Национальная структура");
    showTable(kProfessionCount, in.scores.professions.data(), in.professions.data(), 0.08f, 0.25f, "Профессиональная структура");
}

}  // namespace dalven
