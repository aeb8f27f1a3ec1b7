/*
 * Reads the text form of a question bank into a Bank and lays a Bank out again as lines of code
 * page 866 text and numbers. parse goes through the text line by line, throws a SourceError with
 * the line number at the first fault, and then checks what needs whole questions. It expects the
 * two label lists first, then the 52 questions, then one profile for each label. layOut checks
 * nothing itself and relies on the counts and characters parse has enforced; it writes the
 * questions, their weights and the labels, but not the profiles.
 */
#include "bank_source.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "console/cp866.h"

namespace dalven::banksource {

namespace {

// The limits count code page 866 codes, so a Russian letter counts as one character although it
// takes two bytes in the source.
constexpr std::size_t kMaxAnswerLength = 76;
constexpr std::size_t kMaxPromptLength = 160;

// A carriage return is cut at the end only, which lets files with CRLF line ends through. The
// result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Printable ASCII and the Russian letters of code page 866, without the letter yo and the double quote.
std::size_t checkedLength(std::string_view utf8, int line) {
    // A character without a code does not survive the way there and back, so the comparison finds
    // it. The loop then also refuses the codes that do exist but are not wanted, such as the
    // box-drawing characters from 176 to 223.
    std::string codes = utf8ToCp866(utf8);
    if (cp866ToUtf8(codes) != utf8) throw SourceError{line, "a character outside code page 866's letters and printable ASCII"};
    for (unsigned char c : codes) {
        bool ascii = c >= 32 && c < 127 && c != '"';
        bool russian = (c >= 128 && c <= 175) || (c >= 224 && c <= 239);
        if (!ascii && !russian) throw SourceError{line, "a character outside code page 866's letters and printable ASCII"};
    }
    return codes.size();
}

std::string quoted(std::string_view rest, int line) {
    rest = trim(rest);
    // The size check keeps a lone quote mark from serving as both ends. There is no way to escape
    // a quote, so one inside the text is refused, and quote can later write texts as they are.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
        throw SourceError{line, "the text must stand between double quotes"};
    std::string text(rest.substr(1, rest.size() - 2));
    if (text.find('"') != std::string::npos) throw SourceError{line, "a double quote inside a text"};
    return text;
}

std::vector<std::string> labelList(std::string_view rest) {
    std::vector<std::string> labels;
    // "a, b" gives two labels and "a,,b" three with an empty one in the middle, but a comma at the
    // very end adds nothing, because the loop stops once the rest is empty.
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        labels.emplace_back(trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return labels;
}

constexpr std::size_t kMaxProfileLineLength = 76;

std::string profileText(std::string_view rest, int line) {
    std::string text = quoted(rest, line);
    std::size_t length = checkedLength(text, line);
    if (length > kMaxProfileLineLength) throw SourceError{line, "a profile line longer than 76 characters"};
    // Blanks inside the quotes are kept and counted, so a text of one blank is not empty.
    if (length == 0) throw SourceError{line, "an empty profile line"};
    return text;
}

// A profile is whole when its block ends: one title and 3 to 6 lines.
void checkProfile(const Profile& profile) {
    // parse calls this when the next profile begins and once more after its loop, as the last
    // profile has no successor. Errors point to the line that opened the profile.
    if (profile.title.empty()) throw SourceError{profile.line, "the profile of " + profile.label + " has no title"};
    int lines = static_cast<int>(profile.lines.size());
    if (lines < kProfileLinesMin || lines > kProfileLinesMax)
        throw SourceError{profile.line, "the profile of " + profile.label + " must have 3 to 6 lines"};
}

// Every label has exactly one profile; they come out in bank order, races first.
std::vector<Profile> profilesInBankOrder(const Bank& bank, int lastLine) {
    std::vector<Profile> ordered;
    for (const std::vector<std::string>* scale : {&bank.races, &bank.professions})
        for (const std::string& label : *scale) {
            auto found = std::find_if(bank.profiles.begin(), bank.profiles.end(), [&](const Profile& p) { return p.label == label; });
            // Something missing has no line of its own, so the last line of the text is named. A
            // bank without any profiles ends here too.
            if (found == bank.profiles.end()) throw SourceError{lastLine, "no profile of " + label};
            ordered.push_back(*found);
        }
    return ordered;
}

}  // namespace

Bank parse(std::string_view text) {
    Bank bank;
    std::map<std::string, std::pair<bool, int>> scales;  // label -> (is race, index)
    // Points into bank.questions, where adding an element may move them all, so it is set again
    // after each push_back. Null means that no question is open.
    Question* question = nullptr;
    int prompts = 0;  // prompt lines read of the current question
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line end; start then moves past the text and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that the numbers match the source
        // file.
        ++lineNumber;
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // Indentation sets weights apart from the keyword lines. The line is not empty after
        // trimming, so raw has a first character.
        bool indented = raw.front() == ' ' || raw.front() == '\t';

        if (!indented && line.starts_with("races:")) {
            bank.races = labelList(line.substr(6));
            if (bank.races.size() != kRaces) throw SourceError{lineNumber, "there must be 21 races"};
            // The size has just been checked, so the index stays in range. The same index later
            // selects the weight's place in an answer.
            for (int i = 0; i < kRaces; ++i) scales[bank.races[i]] = {true, i};
        } else if (!indented && line.starts_with("professions:")) {
            bank.professions = labelList(line.substr(12));
            if (bank.professions.size() != kProfessions) throw SourceError{lineNumber, "there must be 11 professions"};
            for (int i = 0; i < kProfessions; ++i) scales[bank.professions[i]] = {false, i};
        } else if (!indented && line.starts_with("question ")) {
            if (!bank.profiles.empty()) throw SourceError{lineNumber, "a question after the profiles"};
            if (bank.races.empty() || bank.professions.empty())
                throw SourceError{lineNumber, "the races and professions must be named before the questions"};
            int number = 0;
            std::string_view digits = trim(line.substr(9));
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // from_chars stops at the first character that is not a digit, so "12a" is refused
            // only by the comparison with the end. A number must be one more than the questions
            // read so far, which rules out gaps and repeats.
            if (ec != std::errc() || p != digits.data() + digits.size() || number != static_cast<int>(bank.questions.size()) + 1)
                throw SourceError{lineNumber, "questions must be numbered 1 to 52 in order"};
            if (number > kQuestions) throw SourceError{lineNumber, "more than 52 questions"};
            bank.questions.push_back(Question{number, {}, {}, {}, lineNumber});
            question = &bank.questions.back();
            prompts = 0;
        } else if (!indented && line.starts_with("prompt")) {
            if (!question) throw SourceError{lineNumber, "a prompt outside a question"};
            std::string prompt = quoted(line.substr(6), lineNumber);
            // An empty prompt is allowed, unlike an empty answer: a question without a second
            // prompt line writes it as "", since answers are accepted only after two.
            if (checkedLength(prompt, lineNumber) > kMaxPromptLength) throw SourceError{lineNumber, "a prompt line longer than 160 characters"};
            if (prompts == 2) throw SourceError{lineNumber, "a third prompt line"};
            (prompts++ == 0 ? question->prompt1 : question->prompt2) = prompt;
        } else if (!indented && line.starts_with("answer")) {
            if (!question || prompts != 2) throw SourceError{lineNumber, "an answer before the two prompt lines"};
            std::string answer = quoted(line.substr(6), lineNumber);
            std::size_t length = checkedLength(answer, lineNumber);
            if (length > kMaxAnswerLength) throw SourceError{lineNumber, "an answer longer than 76 characters"};
            if (length == 0) throw SourceError{lineNumber, "an empty answer"};
            // The question is still short, so a plain search over its earlier answers is enough.
            for (const Answer& a : question->answers)
                if (a.text == answer) throw SourceError{lineNumber, "the same answer twice in one question"};
            // The empty braces set every weight to zero, so a label that is not named adds
            // nothing.
            question->answers.push_back(Answer{answer, {}, {}, lineNumber});
        } else if (!indented && line.starts_with("profile ")) {
            if (bank.questions.size() != kQuestions) throw SourceError{lineNumber, "the profiles must follow the 52 questions"};
            if (!bank.profiles.empty()) checkProfile(bank.profiles.back());
            std::string label(trim(line.substr(8)));
            if (!scales.contains(label)) throw SourceError{lineNumber, "a profile of an unknown label: " + label};
            for (const Profile& p : bank.profiles)
                if (p.label == label) throw SourceError{lineNumber, "a second profile of " + label};
            bank.profiles.push_back(Profile{label, {}, {}, lineNumber});
            // Closes the last question, so prompts, answers and weights among the profiles are
            // refused.
            question = nullptr;
        } else if (!indented && line.starts_with("title")) {
            if (bank.profiles.empty()) throw SourceError{lineNumber, "a title outside a profile"};
            Profile& profile = bank.profiles.back();
            // An empty title can stand for one not yet read, because profileText refuses empty
            // texts.
            if (!profile.title.empty()) throw SourceError{lineNumber, "a second title in one profile"};
            profile.title = profileText(line.substr(5), lineNumber);
        } else if (!indented && line.starts_with("line")) {
            if (bank.profiles.empty()) throw SourceError{lineNumber, "a profile line outside a profile"};
            Profile& profile = bank.profiles.back();
            if (profile.title.empty()) throw SourceError{lineNumber, "a profile line before its title"};
            profile.lines.push_back(profileText(line.substr(4), lineNumber));
        } else if (indented && question && !question->answers.empty()) {
            Answer& answer = question->answers.back();
            // Weights belong to the latest answer and may run over several indented lines. Empty
            // parts are skipped, so a doubled comma does no harm.
            for (const std::string& part : labelList(line)) {
                if (part.empty()) continue;
                // Splitting at the last blank allows labels of several words: "two words -4" gives
                // the label "two words" and the weight -4.
                std::size_t blank = part.find_last_of(' ');
                if (blank == std::string::npos) throw SourceError{lineNumber, "a weight must be a label and a number"};
                std::string label(trim(std::string_view(part).substr(0, blank)));
                std::string_view number = std::string_view(part).substr(blank + 1);
                int weight = 0;
                // A minus sign is read, but a plus sign is not, so "+3" is refused.
                auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), weight);
                if (ec != std::errc() || p != number.data() + number.size()) throw SourceError{lineNumber, "a weight must be a whole number"};
                if (weight < -9 || weight > 9) throw SourceError{lineNumber, "a weight outside -9 to 9"};
                auto scale = scales.find(label);
                if (scale == scales.end()) throw SourceError{lineNumber, "an unknown label: " + label};
                int& slot = scale->second.first ? answer.races[scale->second.second] : answer.professions[scale->second.second];
                if (slot != 0) throw SourceError{lineNumber, "a label named twice: " + label};
                slot = weight;
            }
        } else {
            throw SourceError{lineNumber, "a line that is neither a question, a prompt, an answer, weights nor a profile"};
        }
    }
    if (bank.questions.size() != kQuestions) throw SourceError{lineNumber, "the bank must hold 52 questions"};
    // Comes before the reordering, which copies the profiles without looking at their titles or
    // lines.
    if (!bank.profiles.empty()) checkProfile(bank.profiles.back());
    bank.profiles = profilesInBankOrder(bank, lineNumber);

    // Second pass: what needs whole questions.
    std::vector<int> lines;
    int minRaceSum = 0, minProfessionSum = 0;
    for (Question& q : bank.questions) {
        // The numbers are known to run from 1 to 52 here, so number - 1 is a valid index.
        int expected = kAnswerCounts[q.number - 1];
        int firstLine = q.line;
        if (static_cast<int>(q.answers.size()) != expected)
            throw SourceError{firstLine, "question " + std::to_string(q.number) + " must have " + std::to_string(expected) + " answers"};
        // Above any sum an answer can reach: 21 races at 9 make 189, 11 professions 99.
        int least = 1000, leastProfession = 1000;
        for (const Answer& a : q.answers) {
            int r = 0, p = 0;
            for (int w : a.races) r += w;
            for (int w : a.professions) p += w;
            least = std::min(least, r);
            leastProfession = std::min(leastProfession, p);
        }
        // With one answer per question, the lowest total of a run is the sum of each question's
        // lowest answer: questions whose answers add up to 3 or -1 and to 4 or 2 can end at -1 + 2
        // = 1. If that is above zero, every other run is too.
        minRaceSum += least;
        minProfessionSum += leastProfession;
    }
    if (minRaceSum <= 0) throw SourceError{lineNumber, "a complete run can end with all race scores adding up to zero or below"};
    if (minProfessionSum <= 0) throw SourceError{lineNumber, "a complete run can end with all profession scores adding up to zero or below"};
    return bank;
}

namespace {

// The result is in code page 866, so its size is its width in characters, which layOut relies on
// for breaking lines.
std::string quote(std::string_view utf8) {
    std::string item(1, '"');
    item.append(utf8ToCp866(utf8));
    item.push_back('"');
    return item;
}

// A bank line: every line begins with one blank.
std::string bankLine(std::initializer_list<std::string_view> parts) {
    // The parts may be views of temporary strings, which live until the caller's whole expression
    // ends; they are copied here and must not be kept.
    std::string line(1, ' ');
    for (std::string_view part : parts) line.append(part);
    return line;
}

// Weights 1, 0 and -2 become " 1,0,-2".
template <std::size_t N>
std::string row(const std::array<int, N>& weights) {
    std::string out = " ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        out += std::to_string(weights[i]);
    }
    return out;
}

// Lines of labels, `counts` to a line.
void labelLines(std::vector<std::string>& lines, const std::vector<std::string>& labels, std::initializer_list<int> counts) {
    // Runs on across the lines, so the counts together must not exceed the number of labels.
    std::size_t next = 0;
    for (int count : counts) {
        std::string line = " ";
        for (int i = 0; i < count; ++i, ++next) {
            if (i) line += ", ";
            line += quote(labels[next]);
        }
        lines.push_back(line);
    }
}

}  // namespace

// For each question come the prompts, the number of answers with their texts, the race weights of
// every answer and then the profession weights of every answer; the two label lists close the
// result.
std::vector<std::string> layOut(const Bank& bank) {
    // Answer texts share a line while it stays within this many characters; the two prompt
    // lines share one when the second is empty or both fit in a screen row's width.
    constexpr std::size_t kAnswerLineWidth = 109;
    constexpr std::size_t kPromptPairWidth = 80;
    std::vector<std::string> lines;
    for (const Question& q : bank.questions) {
        // The 6 is the leading blank, the comma and four quote marks. Prompts of 40 and 34
        // characters make 80 and share a line; one character more splits them.
        std::size_t pairWidth = utf8ToCp866(q.prompt1).size() + utf8ToCp866(q.prompt2).size() + 6;
        if (q.prompt2.empty() || pairWidth <= kPromptPairWidth) {
            lines.push_back(bankLine({quote(q.prompt1), ",", quote(q.prompt2)}));
        } else {
            lines.push_back(bankLine({quote(q.prompt1)}));
            lines.push_back(bankLine({quote(q.prompt2)}));
        }
        std::string line = bankLine({std::to_string(q.answers.size())});
        for (const Answer& a : q.answers) {
            std::string item = quote(a.text);
            // A line of two characters holds just the blank and a one-digit count, so the first
            // answer stays beside it. The 2 added is the comma and blank: with 70 characters in
            // the line, an item of 37 still fits at 109 and one of 38 starts a new line.
            if (line.size() > 2 && line.size() + 2 + item.size() > kAnswerLineWidth) {
                lines.push_back(line);
                line = bankLine({item});
            } else {
                line.append(line.size() <= 2 ? "," : ", ");
                line.append(item);
            }
        }
        // The loop stores a line only when the next answer does not fit, so the last one is still
        // to be added.
        lines.push_back(line);
        // Both groups of rows follow the order of the answer texts, which is what links a row to
        // its answer.
        for (const Answer& a : q.answers) lines.push_back(row(a.races));
        for (const Answer& a : q.answers) lines.push_back(row(a.professions));
    }
    // The counts add up to the 21 races and 11 professions that parse requires; if those numbers
    // change, these lists must change with them.
    labelLines(lines, bank.races, {5, 7, 7, 2});
    labelLines(lines, bank.professions, {6, 5});
    return lines;
}

}  // namespace dalven::banksource
