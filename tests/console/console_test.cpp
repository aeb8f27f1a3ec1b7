/*
 * Runs a Console on a scripted TestDevice and checks what it makes of keys, time, text and errors.
 * A test sets up the device first, opens the console through Opened, and then queues keys, at once
 * or at a given time. It calls the console and compares both the results and what the device
 * recorded: the screen shown, the bytes written, the keys not yet taken and whether it was
 * restored. Time is the device's own count of hundredths of a second, so waits take no real time.
 * Calls that end the program are run through runToEnd.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "support/test_device.h"
#include "support/helpers.h"

namespace dalven {
namespace {

using testing::TestDevice;

// Runs through the alphabet again and again, one byte per letter, so that a break, loss or repeat
// inside a long text shows in the comparison.
std::string letters(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The device is declared first because members are built in that order and the console is made
// from it; it is also destroyed last.
struct Opened {
    TestDevice device;
    Console console{device};
    explicit Opened(bool terminalInput = true, bool terminalOutput = true) {
        device.terminalInput = terminalInput;
        device.terminalOutput = terminalOutput;
    }
    // Kept apart from construction so that a test can still set the device's start time or cursor
    // place before the console is opened.
    Console& open() {
        console.openConsole();
        return console;
    }
};

using testing::runToEnd;

// Returns 0 when the operation raises no error, which lets a table list allowed and refused calls
// side by side. Exceptions other than ErrorStop pass through.
int errorNumberOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ErrorStop& e) {
        return e.number;
    }
    return 0;
}

// Built by count, because a string made from the literal "\0" would end at that character and be
// empty.
const std::string kNul(1, '\0');

TEST(ConsoleKeysTest, PollKeyGivesEachKindOfKey) {
    struct Case {
        Key key;
        std::string text;
    };
    // An extended key gives two characters, a zero and then its code, so F1 reads as 0, 59; a
    // character key gives just its own code.
    const Case cases[] = {
        {Key::extended(59), std::string{'\0', 59}},  // F1
        {Key::extended(134), std::string{'\0', char(134)}},  // F12
        {Key::character(27), "\x1b"},
        {Key::character(3), "\x03"},  // Ctrl+C is a key like any other
        {Key::character(160), "\xa0"},  // a Russian letter
        {Key::breakKey(), ""},          // dropped
    };
    for (const Case& c : cases) {
        Opened t;
        Console& console = t.open();
        t.device.press(c.key);
        EXPECT_EQ(console.pollKey(), c.text) << c.key.kind << " " << c.key.code;
        console.clockSeconds();  // a poll after a clock read looks and gives what it finds
        EXPECT_EQ(console.pollKey(), "");
        EXPECT_FALSE(console.stopFlag());
    }
}

TEST(ConsoleKeysTest, PollKeyWithNoKeyReturnsTheEmptyTextAtOnce) {
    Opened t;
    Console& console = t.open();
    // A key that comes later must not be waited for: had pollKey done so, the device's time would
    // have reached 500.
    t.device.pressAt(500, Key::character('k'));
    EXPECT_EQ(console.pollKey(), "");
    EXPECT_LT(t.device.now, 5);
    EXPECT_FALSE(t.device.ended);
}

TEST(ConsoleKeysTest, WaitKeyGivesOneCharacterAndLosesTheScanCode) {
    struct Case {
        Key key;
        std::string text;
    };
    // All keys without a character of their own give a single zero here, so F1 and Up cannot be
    // told apart by waitKey, whereas pollKey would give their codes.
    const Case cases[] = {
        {Key::extended(59), kNul},
        {Key::extended(72), kNul},  // Up
        {Key::breakKey(), kNul},
        {Key::character(27), "\x1b"},
        {Key::character(3), "\x03"},
    };
    for (const Case& c : cases) {
        Opened t;
        Console& console = t.open();
        t.device.press(c.key);
        t.device.type("x");
        EXPECT_EQ(console.waitKey(), c.text) << c.key.kind << " " << c.key.code;
        EXPECT_EQ(console.pollKey(), "x");  // nothing of the first key is left over
    }
}

TEST(ConsoleKeysTest, WaitKeyWaitsForTheNextPress) {
    Opened t;
    Console& console = t.open();
    t.device.pressAt(250, Key::character('q'));
    EXPECT_EQ(console.waitKey(), "q");
    // The time shows that the wait ended with the key press itself, neither before nor after it.
    EXPECT_EQ(t.device.now, 250);
}

TEST(ConsoleKeysTest, KeysTypedAheadComeInTheOrderPressed) {
    Opened t;
    Console& console = t.open();
    t.device.type("a");
    t.device.press(Key::extended(59));
    t.device.press(Key::breakKey());
    t.device.type("b");
    t.device.press(Key::extended(60));
    t.device.type("c");
    EXPECT_EQ(console.pollKey(), "a");
    EXPECT_EQ(console.pollKey(), std::string({'\0', 59}));
    EXPECT_EQ(console.pollKey(), "b");  // the break key between is dropped
    // The second extended key is read by waitKey, so its code 60 is lost; the next call gives "c"
    // and not a leftover "<".
    EXPECT_EQ(console.waitKey(), kNul);
    EXPECT_EQ(console.waitKey(), "c");
    console.clockSeconds();
    EXPECT_EQ(console.pollKey(), "");
}

TEST(ConsoleKeysTest, EndOfAStreamInputEndsTheProgramWithoutAMessage) {
    // Both ways of reading must end alike: the one key in the stream is delivered first, and only
    // the call after it finds the end.
    for (bool wait : {false, true}) {
        Opened t(false, true);
        Console& console = t.open();
        t.device.type("z");
        EXPECT_EQ(wait ? console.waitKey() : console.pollKey(), "z");
        EXPECT_THROW(wait ? console.waitKey() : console.pollKey(), ProgramEnd);
        console.finish();
        EXPECT_EQ(t.device.written, "");
        EXPECT_TRUE(t.device.restored);
    }
}

TEST(ConsoleTest, RandomUnitDrawsTheSameSequenceInEveryRun) {
    // Each value is the state divided by 16777216, which is 2 to the 24th. The states are below
    // that, so a float holds them exactly, and dividing by a power of two does not round, which
    // allows the exact comparison.
    const long states[] = {11837123, 8949370, 9722709};
    const float shown[] = {0.7055475f, 0.5334240f, 0.5795186f};
    // The second pass opens a new console, which must begin again at the first state and not carry
    // on from the third.
    for (int run = 0; run < 2; ++run) {
        Opened t;
        Console& console = t.open();
        for (int i = 0; i < 3; ++i) {
            float value = console.randomUnit();
            EXPECT_EQ(value, static_cast<float>(states[i]) / 16777216.0f) << i;
            EXPECT_NEAR(value, shown[i], 5e-8) << i;
        }
    }
}

TEST(ConsoleTest, ClockSecondsCountsFromMidnightInHundredths) {
    Opened t;
    t.device.timeOfDayAtStart = (12L * 3600) * 100 + 50;  // 12:00:00.50
    Console& console = t.open();
    EXPECT_EQ(console.clockSeconds(), 43200.5f);
    t.device.now = 1;
    // At this size neighbouring floats lie about 0.004 apart, so 43200.51 cannot be met exactly;
    // the tolerance is a little wider than that step.
    EXPECT_NEAR(console.clockSeconds(), 43200.51f, 0.005);
}

TEST(ConsoleTest, AOneSecondWaitAcrossMidnightEndsHalfASecondAfterIt) {
    Opened t;
    t.device.timeOfDayAtStart = (23L * 3600 + 59 * 60 + 59) * 100 + 50;  // 23:59:59.50
    Console& console = t.open();
    float start = console.clockSeconds();
    EXPECT_EQ(start, 86399.5f);
    int loops = 0;
    // After midnight the plain difference is negative, 0.5 - 86399.5 = -86399, and only with the
    // 86400 seconds of a day added does it give 1. The limit on loops ends the test if the
    // difference never gets there.
    while (console.secondsSince(start) < 1 && loops < 10000) {
        console.idle();
        ++loops;
    }
    EXPECT_EQ(t.device.now, 100);
    EXPECT_EQ(console.clockSeconds(), 0.5f);
    EXPECT_EQ(console.secondsSince(start), 1.0f);
}

TEST(ConsoleErrorTest, StopWithErrorWritesTheMessageOfItsNumber) {
    struct Case {
        int number;
        std::string message;
    };
    // The last two rows hold numbers without a message of their own, among them 0, a negative one
    // and 255, which all give the same general text.
    const Case cases[] = {
        {2, "Syntax error"}, {4, "Out of DATA"}, {5, "Illegal function call"}, {6, "Overflow"},
        {13, "Type mismatch"}, {25, "Device fault"}, {52, "Bad file name or number"},
        {53, "File not found"}, {57, "Device I/O error"}, {61, "Disk full"},
        {62, "Input past end of file"}, {64, "Bad file name"}, {67, "Too many files"},
        {68, "Device unavailable"}, {70, "Permission denied"}, {71, "Disk not ready"},
        {72, "Disk-media error"}, {75, "Path/File access error"}, {76, "Path not found"},
        {0, "Unprintable error"}, {1, "Unprintable error"}, {3, "Unprintable error"},
        {77, "Unprintable error"}, {255, "Unprintable error"}, {-1, "Unprintable error"},
    };
    for (const Case& c : cases) {
        Opened t;
        Console& console = t.open();
        // Printed without a line end, so the cursor is still in row 1 and the report has to move
        // to row 2 by itself.
        console.printText("last row", false);
        t.device.pressAt(100, Key::character('k'));
        runToEnd(console, [&] { console.stopWithError(c.number); });
        // The report row below the cursor's row, an empty row, the key wait: in the screen, so
        // that a redraw keeps them, and shown while the key is awaited.
        const Screen& shown = t.device.shown;
        EXPECT_EQ(testing::trimmedRow(shown, 1), "last row") << c.number;
        std::string report = testing::trimmedRow(shown, 2);
        // Accepts the message alone or followed by the name of a module; rfind with position 0
        // tests only the start of the row.
        EXPECT_TRUE(report == c.message || report.rfind(c.message + " in module ", 0) == 0) << c.number << ": " << report;
        EXPECT_EQ(testing::trimmedRow(shown, 3), "") << c.number;
        EXPECT_EQ(testing::trimmedRow(shown, 4), "Hit any key to return to system") << c.number;
        EXPECT_EQ(std::pair(shown.row(), shown.column()), std::pair(5, 1)) << c.number;
        // Just one key is taken. The device keeps the screen as it was at that moment, which
        // proves that the prompt was visible before the key came and not only afterwards.
        ASSERT_EQ(t.device.taken.size(), 1u);
        EXPECT_EQ(testing::trimmedRow(t.device.taken[0].screen, 4), "Hit any key to return to system");
        EXPECT_EQ(t.device.written, "") << c.number;
        EXPECT_TRUE(console.stopFlag());
        EXPECT_TRUE(t.device.restored);
    }
}

// Plain rows may reach row 25; at the bottom of the screen the whole screen scrolls.
TEST(ConsoleErrorTest, AtTheBottomTheReportScrollsTheWholeScreen) {
    Opened t;
    // Starting in row 24, the report would need rows 25 to 27 and leave the cursor in row 28. The
    // screen therefore scrolls by three: "last row" moves from 24 to 21, the message to 22, the
    // prompt to 24 and the cursor to 25.
    t.device.start = {24, 1};
    Console& console = t.open();
    console.printText("last row", false);
    t.device.pressAt(100, Key::character('k'));
    runToEnd(console, [&] { console.stopWithError(kDiskFull); });
    const Screen& shown = t.device.shown;
    EXPECT_EQ(testing::trimmedRow(shown, 21), "last row");
    EXPECT_EQ(testing::trimmedRow(shown, 22), "Disk full");
    EXPECT_EQ(testing::trimmedRow(shown, 23), "");
    EXPECT_EQ(testing::trimmedRow(shown, 24), "Hit any key to return to system");
    EXPECT_EQ(testing::trimmedRow(shown, 25), "");
    EXPECT_EQ(std::pair(shown.row(), shown.column()), std::pair(25, 1));
}

TEST(ConsoleErrorTest, TheKeyWaitDiscardsEarlierKeysAndTakesOne) {
    Opened t;
    Console& console = t.open();
    t.device.type("ab");                           // typed before the failure
    t.device.pressAt(10, Key::character('c'));     // during the pause
    t.device.pressAt(200, Key::extended(59));      // the key that ends the wait
    t.device.pressAt(300, Key::character('d'));
    runToEnd(console, [&] { console.stopWithError(kFileNotFound); });
    EXPECT_EQ(testing::trimmedRow(t.device.shown, 4), "Hit any key to return to system");
    // Of the five keys, the two typed ahead and the one during the pause are discarded and the
    // extended key ends the wait, so only the last is still in the script.
    ASSERT_EQ(t.device.script.size(), 1u);
    EXPECT_EQ(t.device.script.front().key, Key::character('d'));
    EXPECT_TRUE(t.device.restored);

    Screen before = t.device.shown;
    // A second key wait would take the remaining key, and a second report would change the screen,
    // so both are compared with the state before this call.
    console.finish();  // runs once
    EXPECT_EQ(t.device.shown.rowText(5), before.rowText(5));
    EXPECT_EQ(t.device.script.size(), 1u);
}

TEST(ConsoleErrorTest, NoKeyWaitUnlessBothStreamsAreTheTerminal) {
    struct Case {
        bool input, output, stop;
    };
    const Case cases[] = {
        {false, true, true}, {true, false, true}, {false, false, true},
        {true, true, false},  // a normal end
    };
    for (const Case& c : cases) {
        Opened t(c.input, c.output);
        Console& console = t.open();
        t.device.type("k");
        runToEnd(console, [&] {
            // Without a stop the operation does nothing, and runToEnd goes through the normal end.
            if (c.stop) console.stopWithError(kDiskFull);
        });
        const std::string label = std::to_string(c.input) + std::to_string(c.output) + std::to_string(c.stop);
        EXPECT_EQ(testing::trimmedRow(console.screen(), 3), "") << label;
        // The key is still in the script, so nothing waited for it, although one was ready to be
        // taken.
        EXPECT_EQ(t.device.script.size(), 1u) << label;
        EXPECT_TRUE(t.device.restored) << label;
        if (c.stop && c.output) {
            EXPECT_EQ(testing::trimmedRow(t.device.shown, 2), "Disk full") << label;
            EXPECT_EQ(t.device.written, "") << label;
        } else if (c.stop) {
            // On a stream the report is plain bytes with a line end in front as well, even though
            // nothing had been printed before it.
            EXPECT_EQ(t.device.written, "\r\nDisk full\r\n") << label;
        } else {
            EXPECT_EQ(t.device.written, "") << label;
        }
    }
}

TEST(ConsoleTest, BeepWritesCodeSevenAndLeavesTheScreen) {
    for (bool terminal : {true, false}) {
        Opened t(terminal, terminal);
        Console& console = t.open();
        console.printText("ab", false);
        Screen before = console.screen();
        // When output is a stream, the "ab" has been written there already; clearing it leaves
        // only what beep writes.
        t.device.written.clear();
        console.beep();
        EXPECT_EQ(t.device.written, "\a") << terminal;
        EXPECT_EQ(t.device.bells, 1) << terminal;
        EXPECT_EQ(console.screen().column(), before.column());
        EXPECT_EQ(console.screen().rowText(1), before.rowText(1));
    }
}

TEST(ConsoleStreamTest, PrintTextWritesCodesAndLineEnds) {
    using Step = std::function<void(Console&)>;
    // Makes a step that keeps its own copy of the text, since the steps run after the table is
    // built.
    auto print = [](std::string text, bool end) -> Step {
        return [=](Console& c) { c.printText(text, end); };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string written;
    };
    // The lengths lie around a row of 80: after 4 characters 76 still fit, 4 + 76 = 80, while 77
    // make 81 and go to a new row whole. After "abc" the same happens with 78. The 89 letters
    // start at the beginning of a row, where a break would gain nothing, so they are written
    // unbroken.
    const std::string t76 = letters(76), t77 = letters(77), t78 = letters(78), t89 = letters(89);
    const Case cases[] = {
        {"codes as they are", {print("\x80\xa0\xe0\xf1 ok", true)}, "\x80\xa0\xe0\xf1 ok\r\n"},
        {"empty line", {print("", true), print("", true)}, "\r\n\r\n"},
        {"no break at 80", {print(t89, true)}, t89 + "\r\n"},
        {"76 fits after 4", {print("1234", false), print(t76, true)}, "1234" + t76 + "\r\n"},
        {"77 does not", {print("1234", false), print(t77, true)}, "1234\r\n" + t77 + "\r\n"},
        {"full row then one more", {print(letters(80), false), print("x", false)},
         letters(80) + "\r\nx"},
        {"column counted on the stream, not the screen",
         {print("1234", false), [](Console& c) { c.locate(12, 25); }, print(t76, false)},
         "1234" + t76},
        {"a clear does not restart the stream's row",
         {print("abc", false), [](Console& c) { c.clearScreen(); }, print(t78, false)},
         "abc\r\n" + t78},
        {"clear, colour and locate write nothing",
         {[](Console& c) { c.clearScreen(); }, [](Console& c) { c.setColor(4); },
          [](Console& c) { c.locate(12, 25); }},
         ""},
    };
    for (const Case& c : cases) {
        Opened t(true, false);
        Console& console = t.open();
        for (const Step& step : c.steps) step(console);
        EXPECT_EQ(t.device.written, c.written) << c.name;
        // With output going to a stream the screen is not shown even once, whatever the steps do
        // to it.
        EXPECT_EQ(t.device.shows, 0) << c.name;
    }
}

TEST(ConsoleTest, OutOfRangeColourOrPlaceIsAnIllegalFunctionCall) {
    struct Case {
        const char* name;
        std::function<void(Console&)> call;
        int error;
    };
    // The limits are tested on both sides: colours 0 to 15, rows 1 to 24 and columns 1 to 80 are
    // accepted. Row 25 is refused here although printed rows can reach it.
    const Case cases[] = {
        {"colour 0", [](Console& c) { c.setColor(0); }, 0},
        {"colour 15", [](Console& c) { c.setColor(15); }, 0},
        {"colour -1", [](Console& c) { c.setColor(-1); }, kIllegalFunctionCall},
        {"colour 16", [](Console& c) { c.setColor(16); }, kIllegalFunctionCall},
        {"locate 1,1", [](Console& c) { c.locate(1, 1); }, 0},
        {"locate 24,80", [](Console& c) { c.locate(24, 80); }, 0},
        {"locate 0,1", [](Console& c) { c.locate(0, 1); }, kIllegalFunctionCall},
        {"locate 25,1", [](Console& c) { c.locate(25, 1); }, kIllegalFunctionCall},
        {"locate 1,0", [](Console& c) { c.locate(1, 0); }, kIllegalFunctionCall},
        {"locate 1,81", [](Console& c) { c.locate(1, 81); }, kIllegalFunctionCall},
    };
    for (const Case& c : cases) {
        Opened t;
        Console& console = t.open();
        console.clearScreen();
        // Puts the cursor at a place that none of the calls names, so that a refused call which
        // still moved it, even in part, would be noticed.
        console.locate(3, 7);
        EXPECT_EQ(errorNumberOf([&] { c.call(console); }), c.error) << c.name;
        if (c.error != 0) {
            // No colour was set before the call, so 7 is the colour the console starts with, and a
            // refused call must leave it.
            EXPECT_EQ(console.screen().color(), 7) << c.name;
            EXPECT_EQ(console.screen().row(), 3) << c.name;
            EXPECT_EQ(console.screen().column(), 7) << c.name;
        }
    }
}

}  // namespace
}  // namespace dalven
