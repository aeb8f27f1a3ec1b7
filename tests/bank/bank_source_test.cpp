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

// Read on the first call and kept for the whole run, so the tests share one copy. Cases that edit
// the text do so in a Source of their own.
const std::string& realSource() {
    static const std::string text = readFile(DALVEN_SOURCE_DIR "/src/bank/bank.txt");
    return text;
}

// The source as lines, to be edited; line numbers are 1-based.
struct Source {
    std::vector<std::string> lines;

    // Splits a fresh copy of the real source, so an edit made for one case never reaches the next.
    // The line ends are dropped here and put back by text().
    Source() {
        std::istringstream in(realSource());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }

    // The number of the first line at or after `from` that starts with `prefix`.
    int find(const std::string& prefix, int from = 1) const {
        // Compares only the start of a line, so a short prefix can match a longer line: "question
        // 4" would also stop at question 47.
        for (int i = from; i <= static_cast<int>(lines.size()); ++i)
            if (lines[i - 1].starts_with(prefix)) return i;
        ADD_FAILURE() << "no line starts with " << prefix;
        // A recorded failure does not leave the function, so a line number that at() can use is
        // still returned and the test runs on to its end.
        return 1;
    }
    // Compares the whole line, unlike find(), so that question 5 is not taken for question 52.
    int questionLine(int question) const {
        for (int i = 1; i <= static_cast<int>(lines.size()); ++i)
            if (lines[i - 1] == "question " + std::to_string(question)) return i;
        ADD_FAILURE() << "no question " << question;
        return 1;
    }
    // The line of the given answer of a question, counted from 1.
    int answerLine(int question, int answer) const {
        // Starts at the question's line and moves on by one answer at a time, each search
        // beginning below the last hit. The question must have that many answers, because the
        // search does not stop at the next question.
        int line = questionLine(question);
        for (int i = 0; i < answer; ++i) line = find("answer ", line + 1);
        return line;
    }
    // The line of a label's profile.
    int profileLine(const std::string& label) const {
        // The whole line must match, so a label that begins with another label is not mistaken for
        // it.
        for (int i = 1; i <= static_cast<int>(lines.size()); ++i)
            if (lines[i - 1] == "profile " + label) return i;
        ADD_FAILURE() << "no profile of " << label;
        return 1;
    }
    // The reference holds only until the next insert or erase, which may move the lines.
    std::string& at(int line) { return lines[line - 1]; }
    void erase(int from, int to) { lines.erase(lines.begin() + (from - 1), lines.begin() + to); }  // lines from..to
    // The first added line takes the number `before`, and the line that had it moves down by the
    // number of lines added.
    void insert(int before, std::initializer_list<std::string> added) { lines.insert(lines.begin() + (before - 1), added); }

    // Ends every line, the last one too, with a line feed, so line numbers in the text agree with
    // the indexes used by at().
    std::string text() const {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
};

// Drops the parsed bank and keeps only the fault; an empty result means that the source was
// accepted. An exception of another type is not caught and fails the test.
std::optional<SourceError> faultOf(const std::string& text) {
    try {
        parse(text);
    } catch (const SourceError& e) {
        return e;
    }
    return std::nullopt;
}

// The piece may take several bytes. The letter used in the length cases takes two in UTF-8, so 76
// of them are 152 bytes; that they are accepted shows the limit counts characters, not bytes.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const char* const kOutsideCodePage = "a character outside code page 866's letters and printable ASCII";

struct FaultCase {
    const char* fault;
    // The cases work out this number in terms of the edited source, since that is the text the
    // parser sees.
    std::function<int(Source&)> inject;  // puts the fault in; returns the line it must be reported on
    std::string reason;                  // empty: the edit is no fault
};

// Each fault, put alone into the real source, is reported on its line with its reason.
void expectFaults(const std::vector<FaultCase>& cases) {
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        Source source;
        // Must run before text() is called, as it is this call that edits the source.
        int line = c.inject(source);
        std::optional<SourceError> fault = faultOf(source.text());
        if (c.reason.empty()) {
            // The streamed part is evaluated only when the expectation fails, and then `fault`
            // holds a value, so the dereference is never made on an empty optional.
            EXPECT_FALSE(fault) << fault->line << ": " << fault->reason;
            continue;
        }
        // Leaves this function on failure, since the next lines dereference the fault; the
        // remaining cases of the table are then not run.
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->line, line);
        EXPECT_EQ(fault->reason, c.reason);
    }
}

TEST(BankSource, RealSourceHasNoFault) {
    Bank bank = parse(realSource());
    ASSERT_EQ(bank.questions.size(), 52u);
    // Question numbers start at 1 and the table at 0, so question 1 is held against entry 0.
    for (const Question& q : bank.questions) EXPECT_EQ(static_cast<int>(q.answers.size()), kAnswerCounts[q.number - 1]) << q.number;
    EXPECT_EQ(bank.races.size(), 21u);
    EXPECT_EQ(bank.professions.size(), 11u);
}

TEST(BankSource, EachFaultGivesItsLineAndReason) {
    auto setAnswer = [](int question, int answer, std::string text) {
        // Captures by value, because the edit runs later, in expectFaults, when the arguments of
        // setAnswer are gone.
        return [=](Source& s) {
            int line = s.answerLine(question, answer);
            s.at(line) = "answer \"" + text + "\"";
            return line;
        };
    };
    auto setPrompt = [](int question, std::string text) {
        return [=](Source& s) {
            // Finds the first prompt line below the question's line. A question has two, and the
            // second is left as it is.
            int line = s.find("prompt ", s.questionLine(question));
            s.at(line) = "prompt \"" + text + "\"";
            return line;
        };
    };
    // Replaces the first weight line of question 1's first answer.
    auto setWeights = [](std::string weights) {
        return [=](Source& s) {
            // The weights follow the answer's text directly, so its first weight line is one below
            // it. Later weight lines of the answer, if it has them, stay in place.
            int line = s.answerLine(1, 1) + 1;
            s.at(line) = "    " + weights;
            return line;
        };
    };
    // Limits are tested from both sides: 76 letters pass and 77 do not, weights of 9 and -9 pass
    // and 10 and -10 do not. The passing cases show that the check is not simply too strict.
    const std::vector<FaultCase> cases = {
        {"question 47 without its last answer",
         [](Source& s) {
             // Cuts from the third answer up to the line before question 48, weights included, so
             // that no stray weight line causes another fault first. A wrong count is reported on
             // the question's own line, which lies above the cut and keeps its number.
             int last = s.answerLine(47, 3);
             int next = s.find("question 48");
             s.lines.erase(s.lines.begin() + (last - 1), s.lines.begin() + (next - 1));
             return s.questionLine(47);
         },
         "question 47 must have 3 answers"},
        {"question 34 with a fifth answer",
         [](Source& s) {
             // Goes in just before question 35, with weights of its own, so that the number of
             // answers is the only thing wrong.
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
    expectFaults(cases);
}

TEST(BankSource, RealSourceHasAProfileForEveryLabelInBankOrder) {
    Bank bank = parse(realSource());
    ASSERT_EQ(bank.profiles.size(), 32u);
    for (std::size_t i = 0; i < bank.profiles.size(); ++i) {
        const Profile& p = bank.profiles[i];
        // Races come first and professions after them: index 20 is the last race, index 21 the
        // first profession and index 31 the eleventh.
        EXPECT_EQ(p.label, i < 21 ? bank.races[i] : bank.professions[i - 21]);
        EXPECT_FALSE(p.title.empty());
        EXPECT_GE(p.lines.size(), 3u) << p.label;
        EXPECT_LE(p.lines.size(), 6u) << p.label;
    }
}

TEST(BankSource, EachProfileFaultGivesItsLineAndReason) {
    // Replaces the given line of a label's profile: 1 is its title, 2 its first line.
    auto setLine = [](std::string label, int offset, std::string line) {
        // An offset of 0 replaces the profile line itself. The two label faults use this, and
        // although the old label then has no profile either, the fault expected is the one on the
        // replaced line.
        return [=](Source& s) {
            int at = s.profileLine(label) + offset;
            s.at(at) = line;
            return at;
        };
    };
    const std::vector<FaultCase> cases = {
        {"no profile of Орк",
         [](Source& s) {
             // Removes everything up to the line before the next profile, so this relies on the
             // one named second standing directly after the one removed.
             s.erase(s.profileLine("Орк"), s.profileLine("Полуорк") - 1);
             return static_cast<int>(s.lines.size());  // a missing profile is found at the end
         },
         "no profile of Орк"},
        {"no profile of the last profession",
         [](Source& s) {
             // This profile is the last in the source, so the cut runs to the end. The size is
             // read after the cut and is the number of the new last line.
             s.erase(s.profileLine("Владыка"), static_cast<int>(s.lines.size()));
             return static_cast<int>(s.lines.size());
         },
         "no profile of Владыка"},
        {"a profile of an unknown label", setLine("Орк", 0, "profile Урук"), "a profile of an unknown label: Урук"},
        {"a second profile of a label", setLine("Орк", 0, "profile Тролль"), "a second profile of Тролль"},
        {"a title of 77 letters", setLine("Гном", 1, "title \"" + repeat("ж", 77) + "\""), "a profile line longer than 76 characters"},
        {"a line of 77 letters", setLine("Гном", 3, "line \"" + repeat("ж", 77) + "\""), "a profile line longer than 76 characters"},
        {"a line of 76 letters", setLine("Гном", 3, "line \"" + repeat("ж", 76) + "\""), ""},
        {"a line with the letter yo", setLine("Энт", 2, "line \"Вы ещё думаете\""), kOutsideCodePage},
        {"a line with a double quote", setLine("Энт", 2, "line \"Вы \"думаете\"\""), "a double quote inside a text"},
        {"an empty line", setLine("Энт", 2, "line \"\""), "an empty profile line"},
        {"a line before the title",
         [](Source& s) {
             int title = s.profileLine("Кузнец") + 1;
             // After the swap a text line stands where the title was, so the fault falls on the
             // title's old number.
             std::swap(s.at(title), s.at(title + 1));
             return title;
         },
         "a profile line before its title"},
        {"a second title",
         [](Source& s) {
             // Two below the profile line is its first text line; the second title goes in there
             // and takes that number.
             int at = s.profileLine("Кузнец") + 2;
             s.insert(at, {"title \"Еще одно звание\""});
             return at;
         },
         "a second title in one profile"},
        {"a profile of two lines",
         [](Source& s) {
             int at = s.profileLine("Кузнец");
             // The title is at + 1, so this removes the first two text lines. Two must remain for
             // the case to hold, and with three the profile would be accepted.
             s.erase(at + 2, at + 3);
             return at;
         },
         "the profile of Кузнец must have 3 to 6 lines"},
        {"a profile of seven lines",
         [](Source& s) {
             int at = s.profileLine("Майа");  // it has five
             s.insert(at + 2, {"line \"Шестая\"", "line \"Седьмая\""});
             return at;
         },
         "the profile of Майа must have 3 to 6 lines"},
        {"a profile of six lines",
         [](Source& s) {
             s.insert(s.profileLine("Майа") + 2, {"line \"Шестая\""});
             // The number does not matter here: with an empty reason expectFaults does not look at
             // it.
             return 0;
         },
         ""},
        {"the last profile without lines",
         [](Source& s) {
             int at = s.profileLine("Владыка");
             // Keeps the profile line and the title and cuts all that follows. No later profile
             // line closes this one, so its lines must be counted at the end of the source, yet
             // the fault still points at the profile line.
             s.erase(at + 2, static_cast<int>(s.lines.size()));
             return at;
         },
         "the profile of Владыка must have 3 to 6 lines"},
        {"a profile without a title",
         [](Source& s) {
             int at = s.profileLine("Воин");
             // Takes out the title and the text lines together, so the profile lacks both. The
             // expected reason shows that the missing title is reported ahead of the missing
             // lines.
             s.erase(at + 1, s.profileLine("Купец") - 1);
             return at;
         },
         "the profile of Воин has no title"},
        {"a line outside a profile",
         [](Source& s) {
             int at = s.profileLine("Майа");
             // This profile is the first in the source, so a line put in front of it belongs to
             // none.
             s.insert(at, {"line \"Ничья строка\""});
             return at;
         },
         "a profile line outside a profile"},
        {"a profile among the questions",
         [](Source& s) {
             int at = s.questionLine(52);
             // Put in front of question 52, the profile follows only 51 questions.
             s.insert(at, {"profile Майа"});
             return at;
         },
         "the profiles must follow the 52 questions"},
        {"the profiles in another order",
         [](Source& s) {
             int from = s.profileLine("Майа"), to = s.profileLine("Ваниар") - 1;
             // Copied before the erase, which destroys the originals. Both line numbers were also
             // taken before it, while they were still right.
             std::vector<std::string> moved(s.lines.begin() + (from - 1), s.lines.begin() + to);
             s.erase(from, to);
             s.lines.insert(s.lines.end(), moved.begin(), moved.end());
             return 0;
         },
         ""},
    };
    expectFaults(cases);
}

// A source in the compiler's form for a bank, weights of 0 left out.
std::string sourceOf(const Bank& bank) {
    // Joins the labels with commas; the separator is left out while the output is still empty, so
    // none stands in front.
    auto list = [](const std::vector<std::string>& labels) {
        std::string out;
        for (const std::string& label : labels) out += (out.empty() ? "" : ", ") + label;
        return out;
    };
    // Pairs each weight with the label at the same index. For labels A, B, C a row of 1, 0, -1
    // becomes `    A 1, C -1`, and a row of zeros gives no line at all, not an empty one.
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
    // The profiles are written out too, and after the questions, because leaving them out or
    // placing them earlier would be a fault of its own and hide the one under test.
    for (const Profile& p : bank.profiles) {
        out += "\nprofile " + p.label + "\ntitle \"" + p.title + "\"\n";
        for (const std::string& line : p.lines) out += "line \"" + line + "\"\n";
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
    // The check concerns the lowest total a run can reach, taking from each question the answer
    // with the smallest sum. One answer without weight in question 1 already allows 0, and a -1 in
    // question 52 gives 1 - 1 = 0, so both are faults although other runs stay above zero.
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
        // Each case changes its own copy, so that `base` keeps its sums of 1.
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

// The bank compiler run on a source: its exit status, what it wrote to standard error, and
// the output file (empty if it wrote none).
struct Compiled {
    // Stays negative when the compiler did not exit by itself, for example when a signal ended it,
    // so such a run is never taken for a success.
    int status = -1;
    std::string input, errors, output;
};

Compiled compile(const std::string& text) {
    // The process number keeps test processes running at the same time out of each other's files.
    const std::string dir = ::testing::TempDir() + "bankc_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    Compiled c;
    c.input = dir + "/source.txt";
    const std::string output = dir + "/bank_lines.cpp", errors = dir + "/errors.txt";
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before the compiler opens it.
    std::ofstream(c.input, std::ios::binary) << text;
    // The paths stand in single quotes for the shell, so blanks in the temporary directory's name
    // do no harm. Only standard error is redirected.
    int status = std::system((std::string(BANKC_BINARY) + " '" + c.input + "' '" + output + "' 2>'" + errors + "'").c_str());
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.errors = readFile(errors);
    c.output = readFile(output);
    // Comes after both files are read. A second call in the same process uses the same directory,
    // and an output left from the first would be read as its own.
    std::filesystem::remove_all(dir);
    return c;
}

TEST(BankSource, CompilerReportsFileLineAndReasonAndWritesNothing) {
    Source source;
    int line = source.answerLine(3, 2);
    source.at(line) = "answer \"Ёлочные песни\"";
    Compiled faulty = compile(source.text());
    EXPECT_NE(faulty.status, 0);
    // Compares the whole of standard error, so any further message also fails. The input path is
    // still good for this after its file has been removed, as it is only text here.
    EXPECT_EQ(faulty.errors, faulty.input + ":" + std::to_string(line) + ": " + kOutsideCodePage + "\n");
    EXPECT_TRUE(faulty.output.empty());

    // The same file without the fault compiles.
    Compiled sound = compile(realSource());
    EXPECT_EQ(sound.status, 0) << sound.errors;
    EXPECT_NE(sound.output.find("kBankLineCount"), std::string::npos);
    EXPECT_NE(sound.output.find("kProfiles"), std::string::npos);
}

TEST(BankSource, CompilerReportsAProfileFaultWithFileAndLine) {
    Source source;
    // Two below the profile line is the first text line, after the title.
    int line = source.profileLine("Хоббит") + 2;
    source.at(line) = "line \"" + repeat("ж", 80) + "\"";
    Compiled faulty = compile(source.text());
    EXPECT_NE(faulty.status, 0);
    EXPECT_EQ(faulty.errors, faulty.input + ":" + std::to_string(line) + ": a profile line longer than 76 characters\n");
    EXPECT_TRUE(faulty.output.empty());
}

}  // namespace
}  // namespace dalven::banksource
