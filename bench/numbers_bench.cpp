// Times the number forms over one million values: list form, number field, ranked row,
// parseNumber and readNumberItem. Not part of the CMake build; from the project folder:
//
//   g++ -std=c++20 -O2 -Wall -Wextra -Isrc bench/numbers_bench.cpp src/console/numbers.cpp -o /tmp/numbers_bench
//   /tmp/numbers_bench
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/numbers.h"

namespace {

constexpr std::size_t kCount = 1'000'000;

// Scores and percentages as the reports see them, plus values of every size.
std::vector<float> makeValues() {
    std::mt19937 rng(7);
    std::vector<float> values;
    values.reserve(kCount);
    while (values.size() < kCount) {
        std::uint32_t bits = static_cast<std::uint32_t>(rng());
        float v;
        switch (values.size() % 3) {
        case 0: v = static_cast<float>(static_cast<int>(bits % 2000) - 1000); break;
        case 1: v = static_cast<float>(bits >> 8) / 167772.16f; break;  // 0 to 100
        default: std::memcpy(&v, &bits, sizeof v); break;
        }
        if (std::isfinite(v)) values.push_back(v);
    }
    return values;
}

template <class Work>
void timeIt(const char* name, Work work) {
    auto start = std::chrono::steady_clock::now();
    double check = work();
    auto end = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(end - start).count();
    std::printf("%-34s %8.1f ms  %6.1f ns each  (check %g)\n", name, ms, ms * 1e6 / kCount, check);
}

}  // namespace

int main() {
    using namespace dalven;
    const std::vector<float> values = makeValues();
    std::vector<std::string> texts(values.size());

    timeIt("formatListForm", [&] {
        double length = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            texts[i] = formatListForm(values[i]);
            length += static_cast<double>(texts[i].size());
        }
        return length;
    });
    timeIt("formatNumberField(v, 2, 2)", [&] {
        double length = 0;
        for (float v : values) length += static_cast<double>(formatNumberField(v, 2, 2).size());
        return length;
    });
    timeIt("formatRankedRow", [&] {
        double length = 0;
        for (float v : values) length += static_cast<double>(formatRankedRow(12, "label", v).size());
        return length;
    });
    timeIt("parseNumber (list forms)", [&] {
        double sum = 0;
        for (const std::string& t : texts) sum += parseNumber(t).value != 0 ? 1 : 0;
        return sum;
    });

    std::string log;
    for (const std::string& t : texts) log += t + "\r\n";
    timeIt("readNumberItem (score-log lines)", [&] {
        StringByteStream in(log);
        double sum = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) sum += readNumberItem(in) != 0 ? 1 : 0;
        return sum;
    });
    return 0;
}
