// The bank cursor over small banks: how lines split into items, how items read as texts and
// numbers, and how a bank that breaks the item forms stops the run.
#include "bank/bank_cursor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/errors.h"
#include "support/helpers.h"

namespace dalven {
namespace {

using testing::errorOf;

// Lines cut from one buffer at the given lengths (the rest is the last line), so that each line
// is followed in memory by the next one: a cursor that looks past the end of its line sees the
// next line's first character instead of a terminator.
std::vector<std::string_view> cutLines(std::string_view joined, std::initializer_list<std::size_t> lengths) {
    std::vector<std::string_view> lines;
    // Each length takes its piece off the front of what is still uncut. Cutting ` "a","b"` at 5
    // gives ` "a",` and `"b"`, so the first line ends in a comma and the next character in memory
    // is a double quote, which a cursor running over the line end would take for the start of a
    // text.
    for (std::size_t length : lengths) {
        lines.push_back(joined.substr(0, length));
        joined.remove_prefix(length);
    }
    // What is left becomes a line even when it is empty, so n lengths give n + 1 lines. The
    // lengths must not add up to more than the joined text holds.
    lines.push_back(joined);
    return lines;
}

// The lines are views, so their characters must outlive the case. The string literals used here
// last for the whole run.
struct TextCase {
    const char* rule;
    std::vector<std::string_view> lines;
    std::vector<std::string> texts;  // every item of the bank, read as text
};

TEST(BankCursorText, SplitsLinesIntoItems) {
    const TextCase cases[] = {
        {"the blank at the start of a line is not part of the item", {" \"one\"", " two"}, {"one", "two"}},
        {"a quoted text holds commas", {" \"Средиземье, 3я эпоха, карта\",\"x\""}, {"Средиземье, 3я эпоха, карта", "x"}},
        {"a quoted text keeps a final blank and a double blank",
         {" \"что кто-то \", \"Ваши  действия:\""},
         {"что кто-то ", "Ваши  действия:"}},
        {"a pair of quotes is the empty text", {" \"\",\"\"", " \"\""}, {"", "", ""}},
        {"blanks between a closing quote and the line end are skipped", {" \"text\"          ", " \"next\""}, {"text", "next"}},
        {"a bare item drops its final spaces, read as text", {" 1,-3   ", " 4 ,5"}, {"1", "-3", "4", "5"}},
        {"only spaces end a bare item; tab and line feed in front are blanks", {"\t\n 7\t, 8"}, {"7\t", "8"}},
        {"blanks after a comma carry no meaning", {" \"a\",\"b\", \"c\",  \"d\",5, 6,  7"}, {"a", "b", "c", "d", "5", "6", "7"}},
        {"a comma before the line end gives an empty item", cutLines(" \"a\",\"b\"", {5}), {"a", "", "b"}},
        {"two commas in a row give an empty item", {" 1,,2", " ,"}, {"1", "", "2", "", ""}},
        {"a line of blanks gives one empty item", cutLines(" \"a\"     \"b\"", {4, 5}), {"a", "", "b"}},
        {"an empty line gives one empty item", {" \"a\"", "", " \"b\""}, {"a", "", "b"}},
        {"a bare item keeps a double quote inside it", {" ab\"c\"d, e\""}, {"ab\"c\"d", "e\""}},
        {"an unclosed quote runs to the end of its line", {" \"open, still text  ", " \"next\""}, {"open, still text  ", "next"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.rule);
        BankCursor cursor(c.lines);
        for (const std::string& expected : c.texts) {
            // Checked before each read, so that a bank splitting into too few items fails here and
            // not as an error inside readText.
            ASSERT_FALSE(cursor.atEnd());
            EXPECT_EQ(cursor.readText(), expected);
        }
        // Together with the loop this fixes the exact number of items: a surplus empty item, say
        // after a final comma, would leave the cursor short of its end.
        EXPECT_TRUE(cursor.atEnd());
        EXPECT_EQ(errorOf([&] { cursor.readText(); }), kOutOfData);
    }
}

// One read of a mixed sequence: a text, a number, or a skip of `skip` items.
struct Read {
    // The kind decides which of the other fields counts; the rest keep their defaults and are not
    // looked at.
    enum Kind { kText, kNumber, kSkip } kind;
    std::string text = {};
    float number = 0;
    int skip = 0;
};

Read text(std::string t) { return {Read::kText, std::move(t)}; }
// The empty braces hold the place of the text, so that the value lands in `number`; skip() fills
// two places in the same way to reach its count.
Read number(float n) { return {Read::kNumber, {}, n}; }
Read skip(int n) { return {Read::kSkip, {}, 0, n}; }

TEST(BankCursorMixed, ReadsNumbersTextsAndSkipsInOrder) {
    struct Case {
        const char* rule;
        std::vector<std::string_view> lines;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {"numbers and texts of one record run on across lines",
         {" \"q\",\"\"", " 2,\"yes\", \"no\"", " 1,-9,0", " 9,-1,+4"},
         {text("q"), text(""), number(2), text("yes"), text("no"), number(1), number(-9), number(0), number(9), number(-1),
          number(4)}},
        {"a number followed by blanks and the line end", {" 5   ", " -3  ,  6  "}, {number(5), number(-3), number(6)}},
        {"blanks inside a number are skipped", {" - 3, 1 2"}, {number(-3), number(12)}},
        {"an empty item reads as 0", {" 1,,2,", " ,"}, {number(1), number(0), number(2), number(0), number(0), number(0)}},
        {"a line of blanks reads as 0", cutLines(" 3,   \"z\"", {3, 3}), {number(3), number(0), number(0), text("z")}},
        {"skipping reads the items as texts", {" \"a\",1,-3  ", " \"b, c\",\"d\""}, {skip(0), skip(3), text("b, c"), skip(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        BankCursor cursor(c.lines);
        // All reads of a case go through one cursor, so each starts where the one before stopped.
        // A read that took too much or too little shows up in the next one, even when its own
        // value was right.
        for (const Read& r : c.reads) {
            switch (r.kind) {
            case Read::kText: EXPECT_EQ(cursor.readText(), r.text); break;
            // Exact comparison is sound here, since the expected values are small whole numbers,
            // which a float holds without rounding.
            case Read::kNumber: EXPECT_EQ(cursor.readNumber(), r.number); break;
            case Read::kSkip: cursor.skipItems(r.skip); break;
            }
        }
        // A skip has no result to compare, so a skip at the end of a case, such as skip(1) over
        // "d", is proved only by the cursor having arrived here.
        EXPECT_TRUE(cursor.atEnd());
    }
}

TEST(BankCursorFailure, StopsOnAnItemOfTheWrongForm) {
    struct Case {
        const char* rule;
        std::vector<std::string_view> lines;
        int textsBefore;  // items read as text before the failing read
        Read::Kind failing;
        int error;
    };
    const Case cases[] = {
        {"a quoted text read as a number", {" \"5\""}, 0, Read::kNumber, kSyntaxError},
        {"a word read as a number", {" abc"}, 0, Read::kNumber, kSyntaxError},
        {"a number followed by other characters", {" 1,5x,2"}, 1, Read::kNumber, kSyntaxError},
        {"a quoted text followed by junk", {" \"a\" b, \"c\""}, 0, Read::kText, kSyntaxError},
        {"a quoted text followed by a second one", {" \"a\"\"b\""}, 0, Read::kText, kSyntaxError},
        {"reading a text past the end", {" 1, \"a\""}, 2, Read::kText, kOutOfData},
        {"reading a number past the end", {" 1"}, 1, Read::kNumber, kOutOfData},
        {"reading from a bank without lines", {}, 0, Read::kText, kOutOfData},
        {"skipping past the end", {" 1,2"}, 0, Read::kSkip, kOutOfData},
        {"a number too large for single precision", {" 1E39"}, 0, Read::kNumber, kOverflow},
        {"a number of forty digits", {" 9999999999999999999999999999999999999999"}, 0, Read::kNumber, kOverflow},
        {"a type mark its value does not fit", {" 3.5%"}, 0, Read::kNumber, kTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        BankCursor cursor(c.lines);
        // Done outside errorOf, so that an error in the items before cannot pass for the expected
        // one. For ` 1,5x,2` one item is skipped as text and the failing read meets `5x`.
        cursor.skipItems(c.textsBefore);
        // Stays empty if the read succeeds, and an empty optional equals no number, so a missing
        // error fails the comparison as a wrong one does.
        std::optional<int> error = errorOf([&] {
            if (c.failing == Read::kText) cursor.readText();
            else if (c.failing == Read::kNumber) cursor.readNumber();
            else cursor.skipItems(3);
        });
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace dalven
