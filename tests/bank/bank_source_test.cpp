// The bank compiler's checks: each source is the real bank source with one fault put in, and
// the fault must be reported with its line and reason.
#include "bank_source.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "support/helpers.h"

namespace dalven::banksource {
namespace {

using dalven::testing::readFile;

const std::string& realSource() {
    static const std::string text = readFile(DALVEN_SOURCE_DIR "/src/bank/bank.txt");
    return text;
}

// The source as lines, to be edited; line numbers are 1-based.
struct Source {
    std::vector<std::string> lines;

    Source() {
        std::istringstream in(realSource());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }

    // The number of the first line at or after `from` that starts with `prefix`.
    int find(const std::string& prefix, int from = 1) const {
        for (int i = from; i <= static_cast<int>(lines.size()); ++i)
            if (lines[i - 1].starts_with(prefix)) return i;
        ADD_FAILURE() << "no line starts with " << prefix;
        return 1;
    }
    int questionLine(int question) const {
        for (int i = 1; i <= static_cast<int>(lines.size()); ++i)
            if (lines[i - 1] == "question " + std::to_string(question)) return i;
        ADD_FAILURE() << "no question " << question;
        return 1;
    }
    // The line of the given answer of a question, counted from 1.
    int answerLine(int question, int answer) const {
        int line = questionLine(question);
        for (int i = 0; i < answer; ++i) line = find("answer ", line + 1);
        return line;
    }
    std::string& at(int line) { return lines[line - 1]; }

    std::string text() const {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
};

std::optional<SourceError> faultOf(const std::string& text) {
    try {
        parse(text);
    } catch (const SourceError& e) {
        return e;
    }
    return std::nullopt;
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const char* const kOutsideCodePage = "a character outside code page 866's letters and printable ASCII";

TEST(BankSource, RealSourceHasNoFault) {
    Bank bank = parse(realSource());
    ASSERT_EQ(bank.questions.size(), 52u);
    for (const Question& q : bank.questions) EXPECT_EQ(static_cast<int>(q.answers.size()), kAnswerCounts[q.number - 1]) << q.number;
    EXPECT_EQ(bank.races.size(), 21u);
    EXPECT_EQ(bank.professions.size(), 11u);
}

TEST(BankSource, EachFaultGivesItsLineAndReason) {
    struct Case {
        const char* fault;
        std::function<int(Source&)> inject;  // puts the fault in; returns the line it must be reported on
        std::string reason;                  // empty: the edit is no fault
    };
    auto setAnswer = [](int question, int answer, std::string text) {
        return [=](Source& s) {
            int line = s.answerLine(question, answer);
            s.at(line) = "answer \"" + text + "\"";
            return line;
        };
    };
    auto setPrompt = [](int question, std::string text) {
        return [=](Source& s) {
            int line = s.find("prompt ", s.questionLine(question));
            s.at(line) = "prompt \"" + text + "\"";
            return line;
        };
    };
    // Replaces the first weight line of question 1's first answer.
    auto setWeights = [](std::string weights) {
        return [=](Source& s) {
            int line = s.answerLine(1, 1) + 1;
            s.at(line) = "    " + weights;
            return line;
        };
    };
    const Case cases[] = {
        {"question 47 without its last answer",
         [](Source& s) {
             int last = s.answerLine(47, 3);
             int next = s.find("question 48");
             s.lines.erase(s.lines.begin() + (last - 1), s.lines.begin() + (next - 1));
             return s.questionLine(47);
         },
         "question 47 must have 3 answers"},
        {"question 34 with a fifth answer",
         [](Source& s) {
             int next = s.find("question 35");
             s.lines.insert(s.lines.begin() + (next - 1), {"answer \"Еще один ответ\"", "    Майа 1", ""});
             return s.questionLine(34);
         },
         "question 34 must have 4 answers"},
        {"an answer of 77 letters", setAnswer(33, 7, repeat("ж", 77)), "an answer longer than 76 characters"},
        {"an answer of 76 letters", setAnswer(33, 7, repeat("ж", 76)), ""},
        {"an answer with the letter yo", setAnswer(2, 1, "Елка и ёж"), kOutsideCodePage},
        {"an answer with the capital yo", setAnswer(2, 1, "Ёж"), kOutsideCodePage},
        {"an answer with guillemets", setAnswer(2, 1, "Книга «Тень»"), kOutsideCodePage},
        {"an answer with the numero sign", setAnswer(2, 1, "Том №1"), kOutsideCodePage},
        {"an answer with a box-drawing line", setAnswer(2, 1, "Черта ─ и все"), kOutsideCodePage},
        {"an answer with a tab", setAnswer(2, 1, "Два\tслова"), kOutsideCodePage},
        {"an answer with a double quote", setAnswer(2, 1, "Книга \"Тень\""), "a double quote inside a text"},
        {"an answer with ASCII punctuation and an apostrophe", setAnswer(2, 1, "Том 'Тень' (1-2): 50%, ~!?"), ""},
        {"a prompt line with the letter yo", setPrompt(5, "Ваше любимое время года: ёлка"), kOutsideCodePage},
        {"an unknown label", setWeights("Майа 1, Майя 2"), "an unknown label: Майя"},
        {"a weight of 10", setWeights("Майа 10"), "a weight outside -9 to 9"},
        {"a weight of -10", setWeights("Телери -10"), "a weight outside -9 to 9"},
        {"weights of 9 and -9", setWeights("Майа 9, Телери -9"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Source source;
        int line = c.inject(source);
        std::optional<SourceError> fault = faultOf(source.text());
        if (c.reason.empty()) {
            EXPECT_FALSE(fault) << fault->line << ": " << fault->reason;
            continue;
        }
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->line, line);
        EXPECT_EQ(fault->reason, c.reason);
    }
}

// A source in the compiler's form for a bank, weights of 0 left out.
std::string sourceOf(const Bank& bank) {
    auto list = [](const std::vector<std::string>& labels) {
        std::string out;
        for (const std::string& label : labels) out += (out.empty() ? "" : ", ") + label;
        return out;
    };
    auto weights = [](const auto& row, const std::vector<std::string>& labels) {
        std::string out;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] != 0) out += (out.empty() ? "    " : ", ") + labels[i] + " " + std::to_string(row[i]);
        return out.empty() ? out : out + "\n";
    };
    std::string out = "races: " + list(bank.races) + "\nprofessions: " + list(bank.professions) + "\n";
    for (const Question& q : bank.questions) {
        out += "\nquestion " + std::to_string(q.number) + "\nprompt \"" + q.prompt1 + "\"\nprompt \"" + q.prompt2 + "\"\n";
        for (const Answer& a : q.answers)
            out += "answer \"" + a.text + "\"\n" + weights(a.races, bank.races) + weights(a.professions, bank.professions);
    }
    return out;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(BankSource, RejectsABankWhoseRunCanEndWithASumOfZeroOrBelow) {
    // The real bank's texts, with every weight cleared, then question 1 giving 1 to the first race
    // and the first profession on every answer: every complete run then has both sums exactly 1.
    Bank base = parse(realSource());
    for (Question& q : base.questions)
        for (Answer& a : q.answers) {
            a.races.fill(0);
            a.professions.fill(0);
            if (q.number == 1) a.races[0] = a.professions[0] = 1;
        }
    const std::string raceFault = "a complete run can end with all race scores adding up to zero or below";
    const std::string professionFault = "a complete run can end with all profession scores adding up to zero or below";
    struct Case {
        const char* bank;
        std::function<void(Bank&)> change;
        std::string reason;
    };
    const Case cases[] = {
        {"both sums at least 1", [](Bank&) {}, ""},
        {"one answer of question 1 without race weight", [](Bank& b) { b.questions[0].answers[3].races[0] = 0; }, raceFault},
        {"one answer of question 1 with a profession weight of -1",
         [](Bank& b) { b.questions[0].answers[6].professions[0] = -1; }, professionFault},
        {"a race weight of -1 in question 52 cancels question 1",
         [](Bank& b) { b.questions[51].answers[4].races[20] = -1; }, raceFault},
        {"a weight of -1 in question 52 for another profession", [](Bank& b) { b.questions[51].answers[0].professions[10] = -1; },
         professionFault},
        {"the smallest answer per question counts, not the smallest weight",
         [](Bank& b) {
             b.questions[51].answers[0].races = {-9, 9};  // sums to 0: the run still adds up to 1
             b.questions[51].answers[1].professions = {5, -5};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank);
        Bank bank = base;
        c.change(bank);
        std::string source = sourceOf(bank);
        std::optional<SourceError> fault = faultOf(source);
        if (c.reason.empty()) {
            EXPECT_FALSE(fault) << fault->line << ": " << fault->reason;
            continue;
        }
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->reason, c.reason);
        EXPECT_EQ(fault->line, lineCount(source));  // a fault of the whole bank points at its end
    }
}

TEST(BankSource, CompilerReportsFileLineAndReasonAndWritesNothing) {
    Source source;
    int line = source.answerLine(3, 2);
    source.at(line) = "answer \"Ёлочные песни\"";
    const std::string dir = ::testing::TempDir() + "bankc_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string input = dir + "/faulty.txt", output = dir + "/bank_lines.cpp", errors = dir + "/errors.txt";
    std::ofstream(input, std::ios::binary) << source.text();

    int status = std::system((std::string(BANKC_BINARY) + " '" + input + "' '" + output + "' 2>'" + errors + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(errors), input + ":" + std::to_string(line) + ": " + kOutsideCodePage + "\n");
    EXPECT_FALSE(std::filesystem::exists(output));

    // The same file without the fault compiles.
    std::ofstream(input, std::ios::binary) << realSource();
    status = std::system((std::string(BANKC_BINARY) + " '" + input + "' '" + output + "' 2>'" + errors + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(errors);
    EXPECT_NE(readFile(output).find("kBankLineCount"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dalven::banksource
