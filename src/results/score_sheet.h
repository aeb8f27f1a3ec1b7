// The 32 scores of a run, indexed from 1 in bank order (index 0 is never used).
#pragma once

#include <array>

#include "bank/scale_labels.h"

namespace dalven {

struct ScoreSheet {
    std::array<float, kRaceCount + 1> races{};
    std::array<float, kProfessionCount + 1> professions{};
};

}  // namespace dalven
