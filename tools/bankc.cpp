// The bank compiler: checks the readable bank source and writes the embedded bank lines and profiles.
//   bankc SOURCE OUTPUT.cpp     check and embed (a faulty source fails with file:line: reason)
//   bankc --report SOURCE       print the bank's figures: totals, zero rows, weights per scale, balance
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <random>
#include <sstream>

#include "bank_source.h"
#include "console/cp866.h"

using namespace dalven::banksource;

namespace {

// Binary mode hands the bytes over unchanged, with no newline translation. A file that cannot be
// opened throws, and main turns that into exit code 1; an empty file gives an empty string.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Escapes are octal because an octal escape ends after three digits, while a hex one would swallow
// following digits. Byte 0x80 before the character 1 becomes \2001, which still reads as two
// bytes.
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

// A text as the initializer of a code page 866 string_view: the literal and its length.
std::string viewOf(const std::string& utf8) {
    // The length is counted on the converted bytes, not on the UTF-8 text or the escaped literal:
    // a Cyrillic letter is two bytes in UTF-8 but one here.
    std::string codes = dalven::utf8ToCp866(utf8);
    return "{" + cLiteral(codes) + ", " + std::to_string(codes.size()) + "}";
}

// The whole output is built in memory and the file opened last, so an exception from layOut or the
// text conversion leaves an existing output file as it was.
void embed(const Bank& bank, const char* output) {
    std::vector<std::string> lines = layOut(bank);
    std::ostringstream out;
    out << "// Written by bankc from src/bank/bank.txt; edit that file, not this one.\n"
        << "#include \"bank/bank_lines.h\"\n#include \"bank/profiles.h\"\n\nnamespace dalven {\n\n"
        << "const std::string_view kBankLines[] = {\n";
    // These lines are already code page 866, so they go straight to cLiteral; viewOf would convert
    // them a second time.
    for (const std::string& line : lines) out << "    {" << cLiteral(line) << ", " << line.size() << "},\n";
    out << "};\n\nconst std::size_t kBankLineCount = " << lines.size() << ";\n\n";
    // The profiles, apart from the items: races, then professions, in bank order.
    out << "const Profile kProfiles[kRaceCount + kProfessionCount] = {\n";
    // The label is not written, so a profile is identified by its position alone and the order
    // must stay that of the bank. The line count follows the lines because profiles differ in
    // length.
    for (const Profile& profile : bank.profiles) {
        out << "    {" << viewOf(profile.title) << ",\n     {{";
        for (std::size_t i = 0; i < profile.lines.size(); ++i) out << (i ? ",\n       " : "") << viewOf(profile.lines[i]);
        out << "}},\n     " << profile.lines.size() << "},\n";
    }
    out << "};\n\n}  // namespace dalven\n";
    std::ofstream file(output, std::ios::binary);
    file << out.str();
    if (!file) throw std::runtime_error(std::string("cannot write ") + output);
}

// How characteristic an answer is of scale s: its weight there minus the mean of the other N - 1
// weights, in thousandths, cut toward zero. With 21 scales, a weight of 3 and others summing to 10
// give 3 - 0.5, so 2500.
template <std::size_t N>
int best(const std::array<int, N>& w, std::size_t s) {
    double others = 0;
    for (std::size_t i = 0; i < N; ++i) if (i != s) others += w[i];
    return static_cast<int>((w[s] - others / (N - 1)) * 1000);
}

// Which scale tops a run; ties go to the one the reports rank first (the exchange sort puts
// the later of equal values first only when it swaps; first index wins among the largest).
template <std::size_t N>
std::size_t winner(std::array<int, N> totals) {
    // Works on a copy, so the caller's totals keep their negatives. Clearing can create ties: -3,
    // 0, 0 becomes three zeros and index 0 wins.
    for (int& t : totals) t = std::max(t, 0);
    return static_cast<std::size_t>(std::max_element(totals.begin(), totals.end()) - totals.begin());
}

// A label left-aligned in a column of `width` characters (labels are UTF-8).
std::string padded(const std::string& label, std::size_t width) {
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). The comparison below
    // keeps the unsigned subtraction from wrapping when a label is wider than the column.
    std::size_t letters = std::count_if(label.begin(), label.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return label + std::string(width > letters ? width - letters : 0, ' ');
}

// The taker who plays a scale answers, on a share of the questions, with the answer that gives
// the scale most (the first such answer on ties) and picks the other answers at random.
constexpr int kTakerTenths = 3;
// With 1000 runs one run is worth 0.1 %, and with 10000 it is 0.01 %, matching the decimals the
// report prints.
constexpr int kTakerRuns = 1000;
constexpr int kRandomRuns = 10000;

// The counts and sum run over all answers of the bank. smallest and largest bound the total a
// complete run can reach, personaWinner is a scale index, and the last two are percentages.
struct ScaleFigures {
    int answers = 0, ones = 0, sum = 0, smallest = 0, largest = 0;
    std::size_t personaWinner = 0;
    double takerFirst = 0, randomTops = 0;
};

// Row maps an answer to its weight array, so races and professions share this code. Every question
// needs at least one answer, because front() and the modulo by the answer count rely on it.
template <std::size_t N, typename Row>
std::vector<ScaleFigures> scaleFigures(const Bank& bank, Row row) {
    std::vector<ScaleFigures> f(N);
    for (const Question& q : bank.questions)
        for (std::size_t s = 0; s < N; ++s) {
            // Starting values beyond the expected weights, so the first answer replaces both; this
            // holds only while weights stay within -100 to 100.
            int lo = 100, hi = -100;
            for (const Answer& a : q.answers) {
                int w = row(a)[s];
                lo = std::min(lo, w), hi = std::max(hi, w);
                f[s].answers += w != 0;
                f[s].ones += w == 1;
                f[s].sum += w;
            }
            // A run takes one answer per question, so the extremes add up question by question:
            // weights -1, 0 and 3 add -1 to smallest and 3 to largest.
            f[s].smallest += lo;
            f[s].largest += hi;
        }
    // Persona runs: in every question the answer most characteristic of the scale.
    for (std::size_t s = 0; s < N; ++s) {
        std::array<int, N> totals{};
        for (const Question& q : bank.questions) {
            const Answer* pick = &q.answers.front();
            // Ranks by best, not by raw weight: among 21 scales a 3 whose other weights sum to 20
            // scores 2000 and loses to a later 3 with zeros elsewhere, at 3000. The strict
            // comparison keeps the earlier answer on ties.
            for (const Answer& a : q.answers) if (best(row(a), s) > best(row(*pick), s)) pick = &a;
            for (std::size_t i = 0; i < N; ++i) totals[i] += row(*pick)[i];
        }
        f[s].personaWinner = winner(totals);
    }
    // Takers: a fixed seed per scale, so that a change to one scale's weights leaves the others' runs alone.
    for (std::size_t s = 0; s < N; ++s) {
        // One pointer per question, in question order, into the bank's own answers; the bank must
        // not change while they are in use.
        std::vector<const Answer*> own;
        for (const Question& q : bank.questions) {
            const Answer* pick = &q.answers.front();
            for (const Answer& a : q.answers) if (row(a)[s] > row(*pick)[s]) pick = &a;
            own.push_back(pick);
        }
        // The standard fixes this generator's sequence, and plain modulo is used instead of a
        // library distribution, whose results may differ between implementations, so the figures
        // can be reproduced.
        std::mt19937 random(777 + static_cast<unsigned>(s));
        int first = 0;
        for (int r = 0; r < kTakerRuns; ++r) {
            std::array<int, N> totals{};
            for (std::size_t q = 0; q < bank.questions.size(); ++q) {
                const auto& answers = bank.questions[q].answers;
                // True for 0, 1 and 2 out of ten. A random pick can also land on the scale's own
                // answer, so with five answers that one is chosen about 0.3 + 0.7 / 5 = 44 % of
                // the time.
                bool inCharacter = random() % 10 < kTakerTenths;
                const Answer& a = inCharacter ? *own[q] : answers[random() % answers.size()];
                for (std::size_t i = 0; i < N; ++i) totals[i] += row(a)[i];
            }
            first += winner(totals) == s;
        }
        f[s].takerFirst = 100.0 * first / kTakerRuns;
    }
    // Random runs.
    std::array<int, N> tops{};
    // One sequence of runs serves all scales here. Each run credits exactly one winner, so the
    // randomTops figures add up to 100 % before rounding.
    std::mt19937 random(12345);
    for (int r = 0; r < kRandomRuns; ++r) {
        std::array<int, N> totals{};
        for (const Question& q : bank.questions) {
            const Answer& a = q.answers[random() % q.answers.size()];
            for (std::size_t i = 0; i < N; ++i) totals[i] += row(a)[i];
        }
        ++tops[winner(totals)];
    }
    for (std::size_t s = 0; s < N; ++s) f[s].randomTops = 100.0 * tops[s] / kRandomRuns;
    return f;
}

// The targets the bank is balanced to; a figure outside them is marked with a star.
struct Targets {
    // A count of answers, while the fields below are percentages. A figure equal to a limit still
    // passes, as the comparisons are strict.
    int maxAnswers;
    double minTaker, minTops, maxTops;
};

// labels must hold N names in the order of the weights, since a scale's index picks both its own
// label and that of its persona winner.
template <std::size_t N, typename Row>
std::vector<ScaleFigures> reportScales(const Bank& bank, const std::vector<std::string>& labels, Row row, const Targets& t) {
    std::vector<ScaleFigures> f = scaleFigures<N>(bank, row);
    // Labels go through padded because a printf width counts bytes and would misalign Cyrillic
    // text.
    std::printf("%s %8s %5s %5s %9s %8s  %s %10s %11s\n", padded("scale", 20).c_str(), "answers", "ones", "sum", "smallest",
                "largest", padded("persona run winner", 20).c_str(), "30% taker", "random tops");
    // The blank takes the star's place, so the columns stay aligned.
    auto mark = [](bool bad) { return bad ? '*' : ' '; };
    for (std::size_t s = 0; s < N; ++s)
        std::printf("%s %7d%c %5d %5d %9d %8d  %s%c %8.1f %%%c %8.2f %%%c\n", padded(labels[s], 20).c_str(), f[s].answers,
                    mark(f[s].answers > t.maxAnswers), f[s].ones, f[s].sum, f[s].smallest, f[s].largest,
                    padded(labels[f[s].personaWinner], 20).c_str(), mark(f[s].personaWinner != s), f[s].takerFirst,
                    mark(f[s].takerFirst < t.minTaker), f[s].randomTops,
                    mark(f[s].randomTops < t.minTops || f[s].randomTops > t.maxTops));
    // Sorted as a separate list, leaving f in scale order. Both scale counts are odd, so size / 2
    // is the true middle: index 10 of 21, index 5 of 11.
    std::vector<double> takers;
    for (const ScaleFigures& x : f) takers.push_back(x.takerFirst);
    std::sort(takers.begin(), takers.end());
    std::printf("30%% taker finds own scale first: least %.1f %%, median %.1f %%\n", takers.front(), takers[takers.size() / 2]);
    return f;
}

void report(const Bank& bank) {
    int answers = 0;
    for (const Question& q : bank.questions) answers += static_cast<int>(q.answers.size());
    int weights = 0, zeros = 0, ones = 0;
    std::printf("Negative weights:\n");
    for (const Question& q : bank.questions)
        for (std::size_t j = 0; j < q.answers.size(); ++j) {
            const Answer& a = q.answers[j];
            for (int i = 0; i < kRaces; ++i) {
                ++weights;
                zeros += a.races[i] == 0;
                ones += a.races[i] == 1;
                if (a.races[i] < 0) std::printf("  question %d answer %zu: %s %d\n", q.number, j + 1, bank.races[i].c_str(), a.races[i]);
            }
            for (int i = 0; i < kProfessions; ++i) {
                ++weights;
                zeros += a.professions[i] == 0;
                ones += a.professions[i] == 1;
                if (a.professions[i] < 0) std::printf("  question %d answer %zu: %s %d\n", q.number, j + 1, bank.professions[i].c_str(), a.professions[i]);
            }
        }
    // The two shares have different bases. With 200 weights, 120 zeros and 20 ones, it prints 60.0
    // % zero and 20 of 80, or 25.0 %, ones.
    std::printf("Weights: %d, zero: %d (%.1f %%); of the %d non-zero, %d are 1 (%.1f %%)\n", weights, zeros,
                100.0 * zeros / weights, weights - zeros, ones, 100.0 * ones / (weights - zeros));
    // Answers are listed as question.answer, both counted from 1, so 12.3 is the third answer of
    // question 12.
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
            // Looks at both rows together and lets negative weights through, so an answer listed
            // here need not be in the all-zero lists above.
            if (std::none_of(a.races.begin(), a.races.end(), [](int w) { return w > 0; }) &&
                std::none_of(a.professions.begin(), a.professions.end(), [](int w) { return w > 0; }))
                std::printf(" %d.%zu", q.number, j + 1);
        }
    std::printf("\n\nPer scale: answers it weighs on (of %d), weights of 1, column sum, complete-run totals before\n"
                "clearing negatives, the winner of the run answering in its character, how often a taker who\n"
                "answers in character on %.0f %% of the questions finds it first (%d runs), and how often it\n"
                "tops a random run (%d runs). A star marks a figure outside the bank's targets.\n",
                answers, 10.0 * kTakerTenths, kTakerRuns, kRandomRuns);
    // Adding 50 before the integer division rounds to nearest: 352 answers give 14130 / 100 = 141,
    // for an exact 140.8.
    const int maxAnswers = (answers * 40 + 50) / 100;  // 40 %, rounded
    std::printf("\nRaces:\n");
    // The return type is spelled out as a reference; a plain lambda would copy the whole array on
    // each call.
    reportScales<kRaces>(bank, bank.races, [](const Answer& a) -> const std::array<int, kRaces>& { return a.races; },
                         Targets{maxAnswers, 80, 1.5, 12});
    std::printf("\nProfessions:\n");
    reportScales<kProfessions>(bank, bank.professions,
                               [](const Answer& a) -> const std::array<int, kProfessions>& { return a.professions; },
                               Targets{maxAnswers, 90, 3, 16});
    // These percentages are typed out here and again in the Targets above, so a change must be
    // made in both places. The shares of ones and zeros get no star and are compared by eye with
    // the Weights line.
    std::printf("\nTargets: at most %d answers per scale, under 30 %% of the non-zero weights 1, zero share 50-65 %%,\n"
                "30 %% taker first >= 80 %% (races) and >= 90 %% (professions), random tops 1.5-12 %% and 3-16 %%.\n",
                maxAnswers);
    std::printf("\nEmbedded lines: %zu\n", layOut(bank).size());
}

}  // namespace

int main(int argc, char** argv) {
    // Both modes take two arguments, so the first one decides. Exit codes are 0 for success, 1 for
    // a failure while working and 2 for wrong usage.
    bool wantReport = argc == 3 && std::string(argv[1]) == "--report";
    if (!wantReport && argc != 3) {
        std::fprintf(stderr, "usage: bankc SOURCE OUTPUT.cpp | bankc --report SOURCE\n");
        return 2;
    }
    // Kept outside the try block so that the handler can name the file.
    const char* source = wantReport ? argv[2] : argv[1];
    try {
        // parse only views the temporary string, which lives until this statement ends; Bank holds
        // its own strings, so it can outlast the text.
        Bank bank = parse(readFile(source));
        if (wantReport) report(bank);
        else embed(bank, argv[2]);
    } catch (const SourceError& e) {
        // SourceError does not derive from std::exception, so the handler below would not catch
        // it.
        std::fprintf(stderr, "%s:%d: %s\n", source, e.line, e.reason.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bankc: %s\n", e.what());
        return 1;
    }
    return 0;
}
