// The bank's constants, and the label lists that follow the 52 question records.
#pragma once

#include <array>
#include <string>

#include "bank/bank_cursor.h"

namespace dalven {

constexpr int kQuestionCount = 52;
constexpr int kRaceCount = 21;
constexpr int kProfessionCount = 11;
constexpr int kAnswerCapacity = 11;

// Labels indexed from 1 in bank order; index 0 is never used.
using RaceScale = std::array<std::string, kRaceCount + 1>;
using ProfessionScale = std::array<std::string, kProfessionCount + 1>;

// Reads the 21 race labels, then the 11 profession labels. The cursor must stand on the first
// race label, behind the question records.
void readScaleLabels(BankCursor& cursor, RaceScale& races, ProfessionScale& professions);

}  // namespace dalven
