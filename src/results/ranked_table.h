// The table of every report: rows sorted by value, largest first, each with its rank, label and
// share of the rows' total, the large shares highlighted; then one key.
#pragma once

#include <array>
#include <string>

#include "console/console.h"

namespace dalven {

class RankedTable {
public:
    static constexpr int kCapacity = 21;

    // The working arrays, shared by all reports; rows above `count` keep what an earlier
    // report left there.
    std::array<float, kCapacity + 1> value{};
    std::array<std::string, kCapacity + 1> label{};
    int count = 0;
    float threshold = 0;
    float total = 0;

    // The exchange sort of rows 1..n, largest first; it, not a stable sort, fixes the order of equal values.
    void sortRows(int n);

    // Sorts rows 1..count and adds them up into `total` in that order, as show does first.
    void rank();
    // Row i's percentage of `total`, as its row shows it (rounded to single precision).
    float percentage(int i) const;

    // showRankedTable: sorts rows 1..count, writes them below the caller's heading, waits for a key.
    void show(Console& console);
};

}  // namespace dalven
