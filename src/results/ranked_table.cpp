#include "results/ranked_table.h"

#include <utility>

namespace dalven {

void RankedTable::sortRows(int n) {
    for (int i = 1; i <= n - 1; ++i)
        for (int j = i; j <= n; ++j)
            if (value[i] < value[j]) {
                std::swap(value[i], value[j]);
                std::swap(label[i], label[j]);
            }
}

void RankedTable::rank() {
    sortRows(count);
    total = 0;
    for (int i = 1; i <= count; ++i) total += value[i];
}

float RankedTable::percentage(int i) const {
    // A table whose values add up to 0 has no shares: its rows show 0.00.
    return total != 0 ? static_cast<float>(static_cast<double>(value[i]) * 100.0 / static_cast<double>(total)) : 0.0f;
}

void RankedTable::show(Console& console) {
    rank();
    for (int i = 1; i <= count; ++i) {
        // The share is compared unrounded, in double, against the single-precision threshold;
        // in a table whose values add up to 0 no row is highlighted.
        double share = total != 0 ? static_cast<double>(value[i]) / static_cast<double>(total) : 0.0;
        console.setColor(total != 0 && share > static_cast<double>(threshold) ? 13 : 7);
        console.printRankedRow(static_cast<float>(i), label[i], percentage(i));
    }
    console.waitKey();
}

}  // namespace dalven
