// The questionnaire on the test device: every question's screen, the key guard, the accepted
// keys, the sums of the chosen answers' weights, the clamp of negative totals and the Escape abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bank/bank_cursor.h"
#include "bank_source.h"
#include "console/console.h"
#include "console/cp866.h"
#include "run/questionnaire.h"
#include "run/run_driver.h"
#include "support/test_device.h"

namespace dalven {
namespace {

// The bank as its readable source gives it: the sums below are worked out from it, not from
// the embedded lines the program reads.
const banksource::Bank& bankSource() {
    static const banksource::Bank bank = [] {
        std::ifstream in(DALVEN_SOURCE_DIR "/src/bank/bank.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return banksource::parse(text.str());
    }();
    return bank;
}

const banksource::Answer& answerOf(int question, int answer) {
    return bankSource().questions.at(question - 1).answers.at(answer - 1);
}

// A bank as the cursor reads it, made from a source.
struct EmbeddedBank {
    std::vector<std::string> lines;
    std::vector<std::string_view> views;
    explicit EmbeddedBank(const banksource::Bank& bank) : lines(banksource::layOut(bank)) {
        for (const std::string& line : lines) views.emplace_back(line);
    }
    BankCursor cursor() const { return BankCursor(views); }
};

// Finds the screen on which a key was taken.
class RecordingDevice : public testing::TestDevice {
public:
    // The screen on which the first key pressed at `at` was taken.
    const Taken* takenAt(long at) const {
        for (const Taken& t : taken)
            if (t.at == at) return &t;
        return nullptr;
    }
};

struct QuestionnaireRun {
    RecordingDevice device;
    Console console{device};
    BankCursor cursor;
    ScoreSheet scores;
    bool aborted = false;

    QuestionnaireRun() = default;
    explicit QuestionnaireRun(BankCursor bank) : cursor(bank) {}

    void run(bool noWait) {
        RunOptions options;
        options.noWait = noWait;
        console.openConsole();
        try {
            runQuestionnaire(console, cursor, scores, options);
        } catch (const ProgramEnd&) {
            aborted = true;
        }
    }
};

std::string cp(const std::string& utf8) { return utf8ToCp866(utf8); }
std::string padded(const std::string& codes) { return codes + std::string(80 - std::min<std::size_t>(codes.size(), 80), ' '); }

// The screen rows of one question as they stand at the choice prompt: text and colour per row.
struct Row {
    std::string codes;
    int color;
};
std::vector<Row> expectedRows(const banksource::Bank& bank, int q) {
    const banksource::Question& question = bank.questions.at(q - 1);
    std::vector<Row> rows;
    auto add = [&](const std::string& codes, int color) {
        // A text longer than a row runs on over the next rows; an empty text is one empty row.
        std::size_t at = 0;
        do {
            rows.push_back({codes.substr(at, 80), color});
            at += 80;
        } while (at < codes.size());
    };
    add(std::string(31, ' ') + cp("Вопрос  " + std::to_string(q) + "  из  52 "), 14);
    add("", 12);
    add(cp(question.prompt1), 12);
    add(cp(question.prompt2), 12);
    add("", 12);
    for (std::size_t j = 0; j < question.answers.size(); ++j)
        add(" " + std::to_string(j + 1) + "  " + cp(question.answers[j].text), 7);
    add("", 7);
    add(cp("Ваш выбор "), 3);
    return rows;
}

void expectQuestionScreen(const banksource::Bank& bank, const Screen& screen, int q) {
    SCOPED_TRACE("question " + std::to_string(q));
    std::vector<Row> rows = expectedRows(bank, q);
    ASSERT_LE(rows.size(), 24u);
    for (int r = 1; r <= 25; ++r) {
        const std::string text = r <= static_cast<int>(rows.size()) ? rows[r - 1].codes : "";
        EXPECT_EQ(std::string(screen.rowText(r)), padded(text)) << "row " << r;
        for (int c = 1; c <= static_cast<int>(text.size()); ++c)
            if (screen.cell(r, c).color != rows[r - 1].color) {
                ADD_FAILURE() << "row " << r << " column " << c << " colour " << int(screen.cell(r, c).color);
                break;
            }
    }
    // The cursor waits behind the prompt; nothing of the key was echoed.
    EXPECT_EQ(screen.row(), static_cast<int>(rows.size()));
    EXPECT_EQ(screen.column(), 11);
}

// Keys that never answer a question of n answers: digits above n, "0", a letter, Enter, a colon
// (the code above "9"), the space bar, keys without a character (Alt+N and Alt+M carry the scan
// codes 49 and 50, the codes of "1" and "2") and the break key.
std::vector<Key> refusedKeys(int n) {
    std::vector<Key> keys;
    for (int d = n + 1; d <= 9; ++d) keys.push_back(Key::character('0' + d));
    for (int code : {int{'0'}, int{'a'}, 13, int{':'}, 32}) keys.push_back(Key::character(code));
    keys.push_back(Key::extended(scan::F1));
    keys.push_back(Key::extended(49));
    keys.push_back(Key::extended(50));
    keys.push_back(Key::breakKey());
    return keys;
}

// The lowest total a race can reach, and the answers that reach it.
std::vector<int> lowestAnswers(int race, int& lowest) {
    std::vector<int> chosen;
    lowest = 0;
    for (const banksource::Question& question : bankSource().questions) {
        int best = 1, bestWeight = 100;
        for (std::size_t j = 0; j < question.answers.size(); ++j) {
            int w = question.answers[j].races[race - 1];
            if (w < bestWeight) bestWeight = w, best = static_cast<int>(j) + 1;
        }
        chosen.push_back(best);
        lowest += bestWeight;
    }
    return chosen;
}

// Answers all 52 questions of `bank` with the answers `chosen`, with keys that must not count
// around every answer, and checks every screen and the 32 sums.
void expectWholeRun(const banksource::Bank& bank, BankCursor cursor, const std::vector<int>& chosen, bool drivesNegative) {
    QuestionnaireRun run(cursor);
    // Question q is shown at 2(q-1) s; its guard second ends at 2(q-1)+1 s; it is answered at 2q s.
    for (int q = 1; q <= 52; ++q) {
        int n = static_cast<int>(bank.questions[q - 1].answers.size());
        int c = chosen[q - 1];
        long shownAt = 200L * (q - 1), answerAt = 200L * q;
        int other = c == 1 ? 2 : 1;
        // During the guard second: another answer, and Escape; both are lost.
        run.device.pressAt(shownAt + 50, Key::character('0' + other));
        run.device.pressAt(shownAt + 60, Key::character(27));
        for (const Key& k : refusedKeys(n)) run.device.pressAt(answerAt - 20, k);
        run.device.pressAt(answerAt, Key::character('0' + c));
        // Typed right behind the answer, before the next question is shown: lost too.
        run.device.pressAt(answerAt, Key::character('0' + other));
    }
    run.run(false);
    ASSERT_FALSE(run.aborted);

    std::array<int, 22> races{};
    std::array<int, 12> professions{};
    for (int q = 1; q <= 52; ++q) {
        const banksource::Answer& a = bank.questions[q - 1].answers.at(chosen[q - 1] - 1);
        for (int i = 1; i <= 21; ++i) races[i] += a.races[i - 1];
        for (int i = 1; i <= 11; ++i) professions[i] += a.professions[i - 1];
        const RecordingDevice::Taken* answer = run.device.takenAt(200L * q);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->key, Key::character('0' + chosen[q - 1]));
        expectQuestionScreen(bank, answer->screen, q);
    }
    int negatives = 0;
    for (int i = 1; i <= 21; ++i) {
        negatives += races[i] < 0;
        EXPECT_EQ(run.scores.races[i], static_cast<float>(std::max(races[i], 0))) << "race " << i;
    }
    for (int i = 1; i <= 11; ++i) {
        negatives += professions[i] < 0;
        EXPECT_EQ(run.scores.professions[i], static_cast<float>(std::max(professions[i], 0))) << "profession " << i;
    }
    if (drivesNegative) {
        EXPECT_GT(negatives, 0) << "the answers were meant to bring a total below 0";
    }

    // The screen is cleared, and the bank cursor stands on the first race label.
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(std::string(run.console.screen().rowText(r)), std::string(80, ' '));
    }
    EXPECT_EQ(run.cursor.readText(), cp(bank.races.at(0)));
}

TEST(Questionnaire, WholeRunShowsEveryQuestionAndAddsTheChosenRows) {
    ASSERT_EQ(bankSource().questions.size(), 52u);
    std::vector<int> chosen;
    for (int q = 1; q <= 52; ++q) {
        int n = static_cast<int>(bankSource().questions[q - 1].answers.size());
        chosen.push_back((q * 5) % n + 1);
    }
    // Among the screens: a prompt line that runs on over two rows (question 40), and an answer
    // row of exactly 80 columns, which is followed by the next row without a blank one.
    std::size_t longestPrompt = 0, longestAnswer = 0;
    for (const banksource::Question& q : bankSource().questions) {
        longestPrompt = std::max({longestPrompt, cp(q.prompt1).size(), cp(q.prompt2).size()});
        for (const banksource::Answer& a : q.answers) longestAnswer = std::max(longestAnswer, cp(a.text).size());
    }
    EXPECT_EQ(longestPrompt, 89u);
    EXPECT_EQ(longestAnswer, 76u);
    expectWholeRun(bankSource(), BankCursor(), chosen, false);
    EXPECT_EQ(bankSource().races.at(0), "Майа");
}

TEST(Questionnaire, NegativeTotalsEndAtZero) {
    {
        SCOPED_TRACE("a bank whose first answers weigh -1 for every profession and -2 for race 21");
        banksource::Bank bank = bankSource();
        for (banksource::Question& q : bank.questions) {
            q.answers[0].professions.fill(-1);
            q.answers[0].races[20] = -2;
        }
        EmbeddedBank embedded(bank);
        expectWholeRun(bank, embedded.cursor(), std::vector<int>(52, 1), true);
    }
    {
        SCOPED_TRACE("the bank's own negative weights, on the race they bring lowest");
        int lowest = 1;
        std::vector<int> chosen;
        for (int race = 1; race <= 21; ++race) {
            int total = 0;
            std::vector<int> answers = lowestAnswers(race, total);
            if (total < lowest) lowest = total, chosen = answers;
        }
        if (lowest >= 0) GTEST_SKIP() << "no race total of the bank can fall below 0";
        expectWholeRun(bankSource(), BankCursor(), chosen, true);
    }
}

// The first question's rows, to tell which answer was taken.
void expectOnlyFirstAnswered(const ScoreSheet& scores, int answer) {
    const banksource::Answer& a = answerOf(1, answer);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(scores.races[i], static_cast<float>(a.races[i - 1])) << "race " << i;
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(scores.professions[i], static_cast<float>(a.professions[i - 1])) << "profession " << i;
}

struct GuardCase {
    const char* what;
    bool noWait;
    std::vector<std::pair<long, int>> keys;  // time in hundredths (-1: waiting from the start), code
    int answer;                              // the answer to question 1
};

TEST(Questionnaire, KeyGuardThrowsAwayEarlyKeysAndNowLosesExactlyOne) {
    // Every case ends at question 2 with Escape, so the scores hold question 1's rows alone.
    const std::vector<GuardCase> cases = {
        {"without /NOW, keys waiting and keys of the guard second are lost",
         false, {{-1, '3'}, {-1, '2'}, {50, '6'}, {60, 27}, {99, '4'}, {105, '5'}, {400, 27}}, 5},
        {"/NOW loses the one waiting key, and the next answers; question 2 loses the third",
         true, {{-1, '1'}, {-1, '2'}, {-1, '3'}, {-1, 27}}, 2},
        {"/NOW with no key waiting: the first key pressed later answers",
         true, {{50, '3'}, {70, 27}}, 3},
        {"/NOW: a lost Escape does not abort", true, {{-1, 27}, {-1, '4'}, {-1, '1'}, {-1, 27}}, 4},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int a = 1; a < 7; ++a) {
            ASSERT_NE(answerOf(1, a).races, answerOf(1, a + 1).races);
        }
        QuestionnaireRun run;
        for (auto [at, code] : c.keys) run.device.pressAt(at, Key::character(code));
        run.run(c.noWait);
        EXPECT_TRUE(run.aborted);
        EXPECT_TRUE(run.device.script.empty());
        expectOnlyFirstAnswered(run.scores, c.answer);
    }
}

TEST(Questionnaire, TheGuardIsPacedOnTheClockAndTheChoiceSleepsUntilTheKey) {
    for (bool noWait : {false, true}) {
        SCOPED_TRACE(noWait ? "/NOW" : "with the guard");
        QuestionnaireRun run;
        run.device.pressAt(50, Key::character('9'));   // lost in the guard second, or no answer of question 1
        run.device.pressAt(700, Key::character('2'));  // answers question 1
        run.device.pressAt(1500, Key::character(27));
        run.run(noWait);
        ASSERT_TRUE(run.aborted);
        expectOnlyFirstAnswered(run.scores, 2);

        // Question q is shown at `shown` and answered at `answered`. The guard polls the clock in
        // steps that wake the process at most a hundred times a second and ends on time; then the
        // choice looks at the keys once and sleeps until a key comes, again after an ignored key.
        auto expectWaits = [&](const char* question, long shown, long answered) {
            SCOPED_TRACE(question);
            int guard = noWait ? 1 : run.device.timedWaits(shown, shown + 100);
            if (!noWait) {
                EXPECT_NEAR(guard, 100, 2);
            }
            EXPECT_LE(run.device.timedWaits(shown, answered), guard + 1);
            auto last = std::find_if(run.device.waits.rbegin(), run.device.waits.rend(),
                                     [&](const auto& w) { return w.at < answered; });
            ASSERT_NE(last, run.device.waits.rend());
            EXPECT_EQ(last->timeoutMs, -1);  // the sleep that the key ended
        };
        expectWaits("question 1", 0, 700);
        expectWaits("question 2", 700, 1500);
    }
}

TEST(Questionnaire, EscapeAtTheChoiceClearsTheScreenAndEnds) {
    QuestionnaireRun run;
    run.device.pressAt(150, Key::character('2'));
    run.device.pressAt(400, Key::character(27));
    run.device.pressAt(500, Key::character('1'));  // never read
    run.run(false);
    ASSERT_TRUE(run.aborted);
    EXPECT_EQ(run.device.script.size(), 1u);
    expectOnlyFirstAnswered(run.scores, 2);
    const Screen& screen = run.console.screen();
    std::string message = cp("Внеплановое прерывание программы");
    EXPECT_EQ(std::string(screen.rowText(1)), padded(message));
    for (int c = 1; c <= static_cast<int>(message.size()); ++c) EXPECT_EQ(screen.cell(1, c).color, 3) << c;
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(std::string(screen.rowText(r)), std::string(80, ' ')) << r;
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.column(), 1);
}

// Keys of a run that answers the first questions with "1" and presses Escape at question `at`.
void scriptAbortedRun(testing::TestDevice& device, int at) {
    device.press(Key::character(' '));
    // The intro ends at 1 s; question q is shown at 2q-1.5 s (question 1 at 1 s) and answered at 2q+0.5 s.
    for (int q = 1; q < at; ++q) device.pressAt(200L * q + 50, Key::character('1'));
    device.pressAt(200L * at + 50, Key::character(27));
}

TEST(Questionnaire, EscapeEndsTheRunWithoutReportsOrSavePrompt) {
    {
        SCOPED_TRACE("on the terminal");
        RecordingDevice device;
        scriptAbortedRun(device, 3);
        RunDriver driver(device);
        EXPECT_EQ(driver.run(""), 0);
        EXPECT_TRUE(device.restored);
        EXPECT_FALSE(driver.console().stopFlag());
        EXPECT_EQ(device.written, "\a");  // the title's bell, and no error report or key-wait line
        EXPECT_EQ(std::string(device.shown.rowText(1)), padded(cp("Внеплановое прерывание программы")));
        for (int r = 2; r <= 25; ++r) EXPECT_EQ(std::string(device.shown.rowText(r)), std::string(80, ' ')) << r;
    }
    {
        SCOPED_TRACE("on plain streams");
        testing::TestDevice device;
        device.terminalInput = false;
        device.terminalOutput = false;
        std::string keys = " ";
        for (int q = 1; q < 52; ++q) keys += "x1";
        keys += "x\x1b" "1\r";
        device.type(keys);
        RunDriver driver(device);
        EXPECT_EQ(driver.run("/NOW"), 0);
        // The clear writes nothing to a stream, so the message follows the prompt on its row.
        std::string tail = cp("Вопрос  52  из  52 ");
        ASSERT_NE(device.written.find(tail), std::string::npos);
        std::string end = cp("Ваш выбор Внеплановое прерывание программы") + "\r\n";
        ASSERT_GE(device.written.size(), end.size());
        EXPECT_EQ(device.written.substr(device.written.size() - end.size()), end);
        EXPECT_EQ(device.written.find(cp("структура")), std::string::npos);
        EXPECT_EQ(device.written.find(cp("Записать log")), std::string::npos);
        EXPECT_EQ(device.script.size(), 2u);  // "1" and Enter never read
    }
}

}  // namespace
}  // namespace dalven
