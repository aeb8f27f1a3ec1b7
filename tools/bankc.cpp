// The bank compiler: checks the readable bank source and writes the embedded bank lines.
//   bankc SOURCE OUTPUT.cpp     check and embed (a faulty source fails with file:line: reason)
//   bankc --report SOURCE       print the bank's figures: totals, zero rows, balance
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <random>
#include <sstream>

#include "bank_source.h"

using namespace dalven::banksource;

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string cLiteral(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

void embed(const Bank& bank, const char* output) {
    std::vector<std::string> lines = layOut(bank);
    std::ostringstream out;
    out << "// Written by bankc from src/bank/bank.txt; edit that file, not this one.\n"
        << "#include \"bank/bank_lines.h\"\n\nnamespace dalven {\n\n"
        << "const std::string_view kBankLines[] = {\n";
    for (const std::string& line : lines) out << "    {" << cLiteral(line) << ", " << line.size() << "},\n";
    out << "};\n\nconst std::size_t kBankLineCount = " << lines.size() << ";\n\n}  // namespace dalven\n";
    std::ofstream file(output, std::ios::binary);
    file << out.str();
    if (!file) throw std::runtime_error(std::string("cannot write ") + output);
}

template <std::size_t N>
int best(const std::array<int, N>& w, std::size_t s) {
    double others = 0;
    for (std::size_t i = 0; i < N; ++i) if (i != s) others += w[i];
    return static_cast<int>((w[s] - others / (N - 1)) * 1000);
}

// Which scale tops a run; ties go to the one the reports rank first (the exchange sort puts
// the later of equal values first only when it swaps; first index wins among the largest).
template <std::size_t N>
std::size_t winner(const std::array<int, N>& totals) {
    return static_cast<std::size_t>(std::max_element(totals.begin(), totals.end()) - totals.begin());
}

template <std::size_t N, typename Row>
void reportScales(const Bank& bank, const std::vector<std::string>& labels, Row row) {
    std::array<int, N> smallest{}, largest{};
    for (const Question& q : bank.questions)
        for (std::size_t s = 0; s < N; ++s) {
            int lo = 100, hi = -100;
            for (const Answer& a : q.answers) lo = std::min(lo, row(a)[s]), hi = std::max(hi, row(a)[s]);
            smallest[s] += lo;
            largest[s] += hi;
        }
    // Persona runs: in every question the answer most characteristic of the scale.
    std::vector<std::size_t> personaWinner(N);
    for (std::size_t s = 0; s < N; ++s) {
        std::array<int, N> totals{};
        for (const Question& q : bank.questions) {
            const Answer* pick = &q.answers.front();
            for (const Answer& a : q.answers) if (best(row(a), s) > best(row(*pick), s)) pick = &a;
            for (std::size_t i = 0; i < N; ++i) totals[i] += std::max(0, 0) + row(*pick)[i];
        }
        for (int& t : totals) t = std::max(t, 0);
        personaWinner[s] = winner(totals);
    }
    // Random runs.
    std::array<int, N> tops{};
    std::mt19937 random(12345);
    const int runs = 10000;
    for (int r = 0; r < runs; ++r) {
        std::array<int, N> totals{};
        for (const Question& q : bank.questions) {
            const Answer& a = q.answers[random() % q.answers.size()];
            for (std::size_t i = 0; i < N; ++i) totals[i] += row(a)[i];
        }
        for (int& t : totals) t = std::max(t, 0);
        ++tops[winner(totals)];
    }
    std::printf("%-20s %9s %9s  %-20s %s\n", "scale", "smallest", "largest", "persona run winner", "tops random runs");
    for (std::size_t s = 0; s < N; ++s)
        std::printf("%-*s %9d %9d  %-*s %5.1f %%\n", static_cast<int>(20 + labels[s].size() - std::count_if(labels[s].begin(), labels[s].end(), [](char c) { return (c & 0xC0) != 0x80; })),
                    labels[s].c_str(), smallest[s], largest[s],
                    static_cast<int>(20 + labels[personaWinner[s]].size() - std::count_if(labels[personaWinner[s]].begin(), labels[personaWinner[s]].end(), [](char c) { return (c & 0xC0) != 0x80; })),
                    labels[personaWinner[s]].c_str(), 100.0 * tops[s] / runs);
}

void report(const Bank& bank) {
    int weights = 0, zeros = 0;
    std::printf("Negative weights:\n");
    for (const Question& q : bank.questions)
        for (std::size_t j = 0; j < q.answers.size(); ++j) {
            const Answer& a = q.answers[j];
            for (int i = 0; i < kRaces; ++i) {
                ++weights;
                zeros += a.races[i] == 0;
                if (a.races[i] < 0) std::printf("  question %d answer %zu: %s %d\n", q.number, j + 1, bank.races[i].c_str(), a.races[i]);
            }
            for (int i = 0; i < kProfessions; ++i) {
                ++weights;
                zeros += a.professions[i] == 0;
                if (a.professions[i] < 0) std::printf("  question %d answer %zu: %s %d\n", q.number, j + 1, bank.professions[i].c_str(), a.professions[i]);
            }
        }
    std::printf("Weights: %d, zero: %d (%.1f %%)\n", weights, zeros, 100.0 * zeros / weights);
    std::printf("Answers whose race row is all zero:");
    for (const Question& q : bank.questions)
        for (std::size_t j = 0; j < q.answers.size(); ++j)
            if (std::all_of(q.answers[j].races.begin(), q.answers[j].races.end(), [](int w) { return w == 0; })) std::printf(" %d.%zu", q.number, j + 1);
    std::printf("\nAnswers whose profession row is all zero:");
    for (const Question& q : bank.questions)
        for (std::size_t j = 0; j < q.answers.size(); ++j)
            if (std::all_of(q.answers[j].professions.begin(), q.answers[j].professions.end(), [](int w) { return w == 0; })) std::printf(" %d.%zu", q.number, j + 1);
    std::printf("\nAnswers without a positive weight:");
    for (const Question& q : bank.questions)
        for (std::size_t j = 0; j < q.answers.size(); ++j) {
            const Answer& a = q.answers[j];
            if (std::none_of(a.races.begin(), a.races.end(), [](int w) { return w > 0; }) &&
                std::none_of(a.professions.begin(), a.professions.end(), [](int w) { return w > 0; }))
                std::printf(" %d.%zu", q.number, j + 1);
        }
    std::printf("\n\nRaces (complete-run totals before clearing negatives):\n");
    reportScales<kRaces>(bank, bank.races, [](const Answer& a) -> const std::array<int, kRaces>& { return a.races; });
    std::printf("\nProfessions:\n");
    reportScales<kProfessions>(bank, bank.professions, [](const Answer& a) -> const std::array<int, kProfessions>& { return a.professions; });
    std::printf("\nEmbedded lines: %zu\n", layOut(bank).size());
}

}  // namespace

int main(int argc, char** argv) {
    bool wantReport = argc == 3 && std::string(argv[1]) == "--report";
    if (!wantReport && argc != 3) {
        std::fprintf(stderr, "usage: bankc SOURCE OUTPUT.cpp | bankc --report SOURCE\n");
        return 2;
    }
    const char* source = wantReport ? argv[2] : argv[1];
    try {
        Bank bank = parse(readFile(source));
        if (wantReport) report(bank);
        else embed(bank, argv[2]);
    } catch (const SourceError& e) {
        std::fprintf(stderr, "%s:%d: %s\n", source, e.line, e.reason.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bankc: %s\n", e.what());
        return 1;
    }
    return 0;
}
