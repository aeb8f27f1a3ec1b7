// The balance of the embedded bank's weights: every race and profession can be reached by a
// user who answers in its character, random answers spread over many scales, and no complete run
// leaves the reports a sum of 0 to divide by.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bank/bank_cursor.h"
#include "bank/scale_labels.h"
#include "console/cp866.h"
#include "results/ranked_table.h"

namespace dalven {
namespace {

// The weights of one kind of scale: rows[question][answer][scale].
using Rows = std::vector<std::vector<std::vector<int>>>;

struct Weights {
    Rows races, professions;
    RaceScale raceLabels;
    ProfessionScale professionLabels;
};

const Weights& bankWeights() {
    static const Weights weights = [] {
        Weights w;
        BankCursor cursor;
        auto readRows = [&](int answers, int scales) {
            std::vector<std::vector<int>> rows(answers, std::vector<int>(scales));
            for (auto& row : rows)
                for (int& x : row) x = static_cast<int>(cursor.readNumber());
            return rows;
        };
        for (int q = 0; q < kQuestionCount; ++q) {
            cursor.skipItems(2);
            int n = static_cast<int>(cursor.readNumber());
            cursor.skipItems(n);
            w.races.push_back(readRows(n, kRaceCount));
            w.professions.push_back(readRows(n, kProfessionCount));
        }
        readScaleLabels(cursor, w.raceLabels, w.professionLabels);
        return w;
    }();
    return weights;
}

// The index (from 0) of the scale that a report table ranks first for these totals: negative
// totals cleared, then the table's own exchange sort, which settles ties.
int rankedFirst(const std::vector<int>& totals) {
    RankedTable table;
    int n = static_cast<int>(totals.size());
    for (int i = 1; i <= n; ++i) {
        table.value[i] = static_cast<float>(std::max(totals[i - 1], 0));
        table.label[i] = std::to_string(i - 1);
    }
    table.sortRows(n);
    return std::stoi(table.label[1]);
}

std::vector<int> runTotals(const Rows& rows, const std::vector<int>& choices) {
    std::vector<int> totals(rows[0][0].size());
    for (std::size_t q = 0; q < rows.size(); ++q)
        for (std::size_t s = 0; s < totals.size(); ++s) totals[s] += rows[q][choices[q]][s];
    return totals;
}

// In every question, the answer most characteristic of scale s: its weight for s minus the mean
// of its weights for the other scales of the kind, the largest; the first such answer on ties.
std::vector<int> personaChoices(const Rows& rows, int s) {
    std::vector<int> choices;
    for (const auto& answers : rows) {
        int n = static_cast<int>(answers[0].size());
        auto score = [&](const std::vector<int>& row) {  // (n - 1) times the difference, in whole numbers
            int sum = 0;
            for (int w : row) sum += w;
            return n * row[s] - sum;
        };
        int best = 0;
        for (int a = 1; a < static_cast<int>(answers.size()); ++a)
            if (score(answers[a]) > score(answers[best])) best = a;
        choices.push_back(best);
    }
    return choices;
}

template <std::size_t N>
std::string utf8(const std::array<std::string, N>& labels, int index) {
    return cp866ToUtf8(labels[index + 1]);
}

template <std::size_t N>
void expectPersonasWin(const Rows& rows, const std::array<std::string, N>& labels) {
    for (int s = 0; s < static_cast<int>(N) - 1; ++s) {
        std::vector<int> totals = runTotals(rows, personaChoices(rows, s));
        int first = rankedFirst(totals);
        std::ostringstream figures;
        for (int i = 0; i < static_cast<int>(totals.size()); ++i) figures << " " << utf8(labels, i) << " " << totals[i] << ";";
        EXPECT_EQ(first, s) << "the persona run of " << utf8(labels, s) << " ranks " << utf8(labels, first)
                            << " first; totals:" << figures.str();
    }
}

TEST(BankBalance, EveryScaleWinsTheRunThatAnswersInItsCharacter) {
    const Weights& w = bankWeights();
    {
        SCOPED_TRACE("races");
        expectPersonasWin(w.races, w.raceLabels);
    }
    {
        SCOPED_TRACE("professions");
        expectPersonasWin(w.professions, w.professionLabels);
    }
}

TEST(BankBalance, NoScaleTopsTooManyRandomRuns) {
    const Weights& w = bankWeights();
    constexpr int kRuns = 10000;
    std::mt19937 random(20240601);
    std::vector<int> raceTops(kRaceCount), professionTops(kProfessionCount);
    std::vector<int> choices(kQuestionCount);
    for (int run = 0; run < kRuns; ++run) {
        for (int q = 0; q < kQuestionCount; ++q) choices[q] = static_cast<int>(random() % w.races[q].size());
        ++raceTops[rankedFirst(runTotals(w.races, choices))];
        ++professionTops[rankedFirst(runTotals(w.professions, choices))];
    }
    auto expectAtMost = [&](const std::vector<int>& tops, const auto& labels, double limit) {
        std::ostringstream shares;
        for (std::size_t i = 0; i < tops.size(); ++i) shares << " " << utf8(labels, static_cast<int>(i)) << " " << 100.0 * tops[i] / kRuns << " %;";
        for (std::size_t i = 0; i < tops.size(); ++i)
            EXPECT_LE(tops[i], limit * kRuns) << utf8(labels, static_cast<int>(i)) << " tops " << 100.0 * tops[i] / kRuns
                                               << " % of random runs; all:" << shares.str();
    };
    expectAtMost(raceTops, w.raceLabels, 0.25);
    expectAtMost(professionTops, w.professionLabels, 0.30);
}

// The smallest sum of a kind's totals that a complete run can give: per question, the answer
// whose row adds up to least.
int smallestRunSum(const Rows& rows) {
    int sum = 0;
    for (const auto& answers : rows) {
        int least = INT32_MAX;
        for (const auto& row : answers) {
            int rowSum = 0;
            for (int x : row) rowSum += x;
            least = std::min(least, rowSum);
        }
        sum += least;
    }
    return sum;
}

TEST(BankBalance, EveryCompleteRunLeavesBothSumsAboveZero) {
    const Weights& w = bankWeights();
    EXPECT_GT(smallestRunSum(w.races), 0);
    EXPECT_GT(smallestRunSum(w.professions), 0);
}

}  // namespace
}  // namespace dalven
