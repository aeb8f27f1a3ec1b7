// The balance of the embedded bank's weights: every race and profession can be reached by a
// user who answers in its character, even only now and then, random answers spread over every
// scale, weights go where they mean something, and no complete run leaves the reports a sum of 0
// to divide by.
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

// Random answers spread the tops over every scale: none wins too many runs, none too few.
TEST(BankBalance, RandomRunsTopEveryScaleNeitherTooOftenNorTooRarely) {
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
    auto expectWithin = [&](const std::vector<int>& tops, const auto& labels, double least, double most) {
        std::ostringstream shares;
        for (std::size_t i = 0; i < tops.size(); ++i) shares << " " << utf8(labels, static_cast<int>(i)) << " " << 100.0 * tops[i] / kRuns << " %;";
        for (std::size_t i = 0; i < tops.size(); ++i) {
            double share = static_cast<double>(tops[i]) / kRuns;
            EXPECT_TRUE(share >= least && share <= most)
                << utf8(labels, static_cast<int>(i)) << " tops " << 100 * share << " % of random runs; all:" << shares.str();
        }
    };
    expectWithin(raceTops, w.raceLabels, 0.015, 0.12);
    expectWithin(professionTops, w.professionLabels, 0.03, 0.16);
}

// A user who answers in a scale's character on three questions in ten (the answer that gives the
// scale most, the first such on ties) and at random on the rest still finds that scale ranked
// first in most runs: the bank tells the types apart, not only in the pure persona run.
template <std::size_t N>
void expectTakersFindTheirScale(const Rows& rows, const std::array<std::string, N>& labels, double least) {
    constexpr int kRuns = 1000;
    for (int s = 0; s < static_cast<int>(N) - 1; ++s) {
        std::vector<int> own;
        for (const auto& answers : rows) {
            int best = 0;
            for (int a = 1; a < static_cast<int>(answers.size()); ++a)
                if (answers[a][s] > answers[best][s]) best = a;
            own.push_back(best);
        }
        std::mt19937 random(777 + s);
        std::vector<int> choices(rows.size());
        int first = 0;
        for (int run = 0; run < kRuns; ++run) {
            for (std::size_t q = 0; q < rows.size(); ++q) {
                bool inCharacter = random() % 10 < 3;
                choices[q] = inCharacter ? own[q] : static_cast<int>(random() % rows[q].size());
            }
            first += rankedFirst(runTotals(rows, choices)) == s;
        }
        EXPECT_GE(first, least * kRuns) << "a taker of " << utf8(labels, s) << " finds it first in " << 100.0 * first / kRuns
                                        << " % of runs";
    }
}

TEST(BankBalance, TakersWhoAnswerInCharacterOnAThirdOfTheQuestionsFindTheirScaleFirst) {
    const Weights& w = bankWeights();
    {
        SCOPED_TRACE("races");
        expectTakersFindTheirScale(w.races, w.raceLabels, 0.80);
    }
    {
        SCOPED_TRACE("professions");
        expectTakersFindTheirScale(w.professions, w.professionLabels, 0.90);
    }
}

// The profiles stay sharp: no scale weighs on more than two answers in five, weights of 1 (the
// weakest link an answer can have) stay under three in ten of the weights that count, and about
// half of all weights or a little more are zero.
TEST(BankBalance, WeightsAreSpentWhereTheyMean) {
    const Weights& w = bankWeights();
    int answers = 0, weights = 0, zeros = 0, ones = 0;
    auto count = [&](const Rows& rows, const auto& labels) {
        int scales = static_cast<int>(rows[0][0].size());
        std::vector<int> weighsOn(scales);
        for (const auto& question : rows)
            for (const auto& row : question)
                for (int s = 0; s < scales; ++s) {
                    ++weights;
                    zeros += row[s] == 0;
                    ones += row[s] == 1;
                    weighsOn[s] += row[s] != 0;
                }
        int total = 0;
        for (const auto& question : rows) total += static_cast<int>(question.size());
        answers = total;
        for (int s = 0; s < scales; ++s)
            EXPECT_LE(weighsOn[s] * 5, answers * 2) << utf8(labels, s) << " weighs on " << weighsOn[s] << " of " << answers << " answers";
    };
    count(w.races, w.raceLabels);
    count(w.professions, w.professionLabels);
    EXPECT_LT(ones * 10, (weights - zeros) * 3) << ones << " of " << weights - zeros << " non-zero weights are 1";
    EXPECT_GE(zeros * 100, weights * 50) << zeros << " of " << weights << " weights are 0";
    EXPECT_LE(zeros * 100, weights * 65) << zeros << " of " << weights << " weights are 0";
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
