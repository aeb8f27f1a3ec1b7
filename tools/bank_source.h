// The readable source of the question bank: reading and checking it, and laying it out as the
// embedded bank lines. Used by the bank compiler and by tests that look at the bank's content.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace dalven::banksource {

constexpr int kQuestions = 52;
constexpr int kRaces = 21;
constexpr int kProfessions = 11;
// Answers per question, questions 1 to 52.
constexpr std::array<int, kQuestions> kAnswerCounts = {7, 9, 6, 7, 5, 5, 9, 7, 8, 9, 6, 5, 9, 8, 8, 7, 6, 6,
                                                       8, 7, 9, 8, 6, 9, 7, 9, 5, 9, 5, 8, 8, 5, 7, 4, 6, 7,
                                                       6, 6, 6, 5, 5, 5, 6, 5, 5, 9, 3, 9, 8, 9, 6, 5};

struct Answer {
    std::string text;  // UTF-8
    std::array<int, kRaces> races{};
    std::array<int, kProfessions> professions{};
    int line = 0;
};

struct Question {
    int number = 0;
    std::string prompt1, prompt2;  // UTF-8
    std::vector<Answer> answers;
    int line = 0;
};

// Who a taker who comes out as a race or profession turns out to be; kept apart from the items.
constexpr int kProfileLinesMin = 3;
constexpr int kProfileLinesMax = 6;

struct Profile {
    std::string label, title;        // UTF-8
    std::vector<std::string> lines;  // UTF-8
    int line = 0;
};

struct Bank {
    std::vector<std::string> races, professions;  // labels, UTF-8
    std::vector<Question> questions;
    std::vector<Profile> profiles;  // races in bank order, then professions in bank order
};

struct SourceError {
    int line;
    std::string reason;
};

// Reads and checks the whole source; throws SourceError at the first fault.
Bank parse(std::string_view text);

// The embedded bank: code page 866 lines in the item syntax the bank cursor reads.
std::vector<std::string> layOut(const Bank& bank);

}  // namespace dalven::banksource
