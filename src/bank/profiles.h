// The profiles of the races and professions: who a taker who comes out as one of them turns out
// to be. Written at build time from bank.txt, beside the bank's items but not among them, so the
// item stream stays as the cursor reads it.
#pragma once

#include <array>
#include <string_view>

#include "bank/scale_labels.h"

namespace dalven {

constexpr int kProfileLinesMax = 6;

struct Profile {
    std::string_view title;  // code page 866, as every text below
    std::array<std::string_view, kProfileLinesMax> lines;
    int lineCount;
};

// Races 1 to 21, then professions 1 to 11, in bank order.
extern const Profile kProfiles[kRaceCount + kProfessionCount];

inline const Profile& raceProfile(int race) { return kProfiles[race - 1]; }
inline const Profile& professionProfile(int profession) { return kProfiles[kRaceCount + profession - 1]; }

}  // namespace dalven
