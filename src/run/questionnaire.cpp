/*
 * Asks the questions in turn and adds the chosen answer's weights to the race and profession
 * scores. The bank is read forward through one cursor: two texts, the answer count, the answers,
 * then the weights for races and for professions. Each step must therefore read its whole share,
 * or all later reads are out of step. Negative totals are cleared after the last question, so a
 * score may fall below 0 and recover on the way.
 */
#include "run/questionnaire.h"

#include <array>

#include "bank/scale_labels.h"
#include "console/cp866.h"

namespace dalven {

namespace {

using WeightsBuffer = std::array<std::array<float, kRaceCount + 1>, kAnswerCapacity + 1>;

// The number is for the heading and does not move the cursor. The answer count goes back to the
// caller, which needs it for the valid keys and the size of the weight blocks.
void showQuestion(Console& console, BankCursor& cursor, int number, int& answers) {
    console.clearScreen();
    console.setColor(14);
    console.printText(std::string(31, ' ') + utf8ToCp866("Вопрос "), false);
    console.printNumber(static_cast<float>(number), false);
    console.printText(utf8ToCp866(" из "), false);
    console.printNumber(static_cast<float>(kQuestionCount), true);

    console.setColor(12);
    console.printText("", true);
    console.printText(cursor.readText(), true);
    console.printText(cursor.readText(), true);
    console.printText("", true);

    console.setColor(7);
    // Must not exceed kAnswerCapacity, the number of answer rows in the weights buffer.
    answers = static_cast<int>(cursor.readNumber());
    for (int j = 1; j <= answers; ++j) {
        std::string text = cursor.readText();
        console.printNumber(static_cast<float>(j), false);
        console.printText(" ", false);
        console.printText(text, true);
    }
}

// Throws away every key for a second, so that keys pressed before the question was shown never answer it.
void keyGuard(Console& console, bool noWait) {
    float t0 = console.clockSeconds();
    // The body runs before the test, so even with noWait one poll is made and its key dropped.
    do {
        console.pollKey();
    } while (!(console.secondsSince(t0) >= 1.0f || noWait));
}

int waitForChoice(Console& console, int answers) {
    console.printText("", true);
    console.setColor(3);
    console.printText(utf8ToCp866("Ваш выбор "), false);
    for (;;) {
        // The added blank gives key[0] a value when no key was pressed; its code, 32, matches
        // neither test below.
        std::string key = console.pollKey() + " ";
        int code = static_cast<unsigned char>(key[0]);
        if (code == 27) abortRun(console);
        // Code 49 is the digit 1: with 4 answers, codes 49 to 52 are taken and give 1 to 4.
        if (code >= 49 && code <= 48 + answers) return code - 48;
    }
}

void addWeights(BankCursor& cursor, WeightsBuffer& buffer, int answers, int chosen, int scales, float* scores) {
    // Reads the weights of all answers, not just the chosen one, to bring the cursor past the
    // block. The buffer is as wide as the race scale, so scales must not exceed kRaceCount.
    for (int j = 1; j <= answers; ++j)
        for (int s = 1; s <= scales; ++s) buffer[j][s] = cursor.readNumber();
    for (int s = 1; s <= scales; ++s) scores[s] = scores[s] + buffer[chosen][s];
}

}  // namespace

void abortRun(Console& console) {
    console.clearScreen();
    console.printText(utf8ToCp866("Внеплановое прерывание программы"), true);
    console.endProgram();
}

void runQuestionnaire(Console& console, BankCursor& cursor, ScoreSheet& scores, const RunOptions& options) {
    WeightsBuffer buffer{};
    for (int q = 1; q <= kQuestionCount; ++q) {
        int answers = 0;
        showQuestion(console, cursor, q, answers);
        keyGuard(console, options.noWait);
        int chosen = waitForChoice(console, answers);
        addWeights(cursor, buffer, answers, chosen, kRaceCount, scores.races.data());
        addWeights(cursor, buffer, answers, chosen, kProfessionCount, scores.professions.data());
    }
    console.clearScreen();
    for (int i = 1; i <= kRaceCount; ++i)
        if (scores.races[i] < 0) scores.races[i] = 0;
    for (int i = 1; i <= kProfessionCount; ++i)
        if (scores.professions[i] < 0) scores.professions[i] = 0;
}

}  // namespace dalven
