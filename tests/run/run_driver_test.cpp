// The run driver's own stages: the switches of the command line, the title screen and its wait
// for the space bar, and the coloured start word with its one-second pause.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/settings.h"
#include "run/run_driver.h"
#include "run/run_options.h"
#include "support/helpers.h"
#include "support/test_device.h"

namespace dalven {
namespace {

struct OptionsCase {
    std::string commandLine;
    RunOptions expected;
};

RunOptions with(std::initializer_list<bool RunOptions::*> fields) {
    RunOptions o;
    for (bool RunOptions::*f : fields) o.*f = true;
    return o;
}

TEST(RunOptions, SwitchesAreFoundAnywhereInTheUpperCasedLine) {
    using O = RunOptions;
    const std::vector<OptionsCase> cases = {
        {"", {}},
        {"/LOAD", with({&O::load})},
        {"/load", with({&O::load})},
        {"/Now", with({&O::noWait})},
        {"/SIM/GR/NOC", with({&O::noFull, &O::noGrouped, &O::noSignificant})},
        {"/sim/gr/noc", with({&O::noFull, &O::noGrouped, &O::noSignificant})},
        {"/SERC", with({&O::excludeTwo})},
        {"/sergeant", with({&O::excludeTwo})},
        {"x/GRy", with({&O::noGrouped})},
        {"/noc /ser /now /load /sim /gr", with({&O::noSignificant, &O::excludeTwo, &O::noWait, &O::load, &O::noFull, &O::noGrouped})},
        {"    /SIM", with({&O::noFull})},
        {"/SIM\r/GR", with({&O::noFull})},
        {"   \r/SIM", {}},
        {"/SI M /LO AD /N0W", {}},
        {"hello world", {}},
        {"SIM GR NOC", {}},
        // Only a-z are upper-cased: a Cyrillic "о" (code 174) keeps "/NOW" from matching.
        {"/n\xAEw", {}},
        {"/INFO", with({&O::info})},
        {"/info/ser", with({&O::info, &O::excludeTwo})},
        {"/load/Info", with({&O::load, &O::info})},
        {"/INF /NFO", {}},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE("command line \"" + c.commandLine + "\"");
        RunOptions o = RunOptions::fromCommandLine(c.commandLine);
        EXPECT_EQ(o.load, c.expected.load);
        EXPECT_EQ(o.noWait, c.expected.noWait);
        EXPECT_EQ(o.excludeTwo, c.expected.excludeTwo);
        EXPECT_EQ(o.noFull, c.expected.noFull);
        EXPECT_EQ(o.noGrouped, c.expected.noGrouped);
        EXPECT_EQ(o.noSignificant, c.expected.noSignificant);
        EXPECT_EQ(o.info, c.expected.info);
    }
}

TEST(RunOptions, ArgumentsAreJoinedByBlanks) {
    char a0[] = "dalven", a1[] = "/sim", a2[] = "/gr";
    char* argv[] = {a0, a1, a2};
    EXPECT_EQ(joinArguments(3, argv), "/sim /gr");
    EXPECT_EQ(joinArguments(1, argv), "");
}

// Notes when the bell rang and when the run first slept or read a key after it.
class RecordingDevice : public testing::TestDevice {
public:
    long bellAt = -1;
    long firstReadAfterBell = -1;
    bool sawIntro = false;
    Screen intro;  // the screen of the first sleep after the bell

    std::optional<Key> readKey(int timeoutMs) override {
        if (bellAt >= 0 && firstReadAfterBell < 0) firstReadAfterBell = now;
        return TestDevice::readKey(timeoutMs);
    }
    void sleepMs(int ms) override {
        if (bellAt >= 0 && !sawIntro) {
            sawIntro = true;
            intro = shown;
        }
        TestDevice::sleepMs(ms);
    }
    void write(std::string_view codes) override {
        if (codes.find('\a') != std::string_view::npos && bellAt < 0) bellAt = now;
        TestDevice::write(codes);
    }
};

struct Segment {
    std::string utf8;
    int color;
};
using TitleRow = std::vector<Segment>;

// The title screen as it stands while the space bar is awaited: the title row has scrolled off,
// so the credit line is row 1, and row 24 is blank.
std::vector<TitleRow> titleRowsAfterScroll() {
    return {
        {{std::string(24, ' ') + kCreditLineUtf8, 14}},
        {},
        {{"Программа определяет ваш аналог (вашу реинкарнацию)", 7}},
        {{"в мире Средиземья", 7}},
        {},
        {{"Большая просьба - сообщайте об всех обнаруженных вами ошибках", 7}},
        {{"в программе, тексте вопросов и ответов, равно как и ваши предложения по ", 7}},
        {{"поводу усовершенствования программы по e-mail ", 7}, {kContactAddress, 5}},
        {},
        {{"Программа может выдавать данные в следующих форматах:", 9}},
        {{"Вид статистики" + std::string(31, ' ') + "для отмены", 7}},
        {{"Полная статистика" + std::string(28, ' ') + "ключ /SIM", 7}},
        {{"Укрупненная статистика по расе" + std::string(15, ' ') + "ключ /GR", 7}},
        {{"Статистика только по существенным данным" + std::string(5, ' ') + "ключ /NOC", 7}},
        {},
        {{"Для исключения из анализа рас 'Эллери Ахе' и 'Вормандский хоббит'", 7}},
        {{"запускайте программу с ключом /SER", 7}},
        {},
        {{"Для повторной выдачи результатов анализа - запустить с ключом /LOAD", 7}},
        {},
        {{"Для экстренного прерывания прграммы нажмите клавишу Escape", 7}},
        {},
        {{"Морально подготовьтесь и нажмите на клавишу ", 3}, {"ПРОБЕЛ", 12}},
        {},
    };
}

void expectTitleScreen(const Screen& screen) {
    std::vector<TitleRow> rows = titleRowsAfterScroll();
    ASSERT_EQ(rows.size(), 24u);
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("screen row " + std::to_string(r));
        std::string text;
        int column = 1;
        if (r <= 24)
            for (const Segment& s : rows[r - 1]) {
                std::string codes = utf8ToCp866(s.utf8);
                for (std::size_t i = 0; i < codes.size(); ++i, ++column)
                    EXPECT_EQ(screen.cell(r, column).color, s.color) << "column " << column;
                text += codes;
            }
        EXPECT_EQ(std::string(screen.rowText(r)), text + std::string(80 - text.size(), ' '));
        EXPECT_EQ(std::string(screen.rowText(r)).find("/NOW"), std::string::npos);
    }
}

TEST(RunDriver, TitleScreenWaitsForTheSpaceBarAloneThenBeepsOnce) {
    RecordingDevice device;
    // Keys that do not leave the title: Enter, digits, keys without a character (Alt+D carries
    // the scan code 32, the code of the space, and Alt+] the scan code 27, the code of Escape), Ctrl+C and the break key.
    const std::vector<Key> ignored = {Key::character(13), Key::character('1'), Key::character('9'), Key::extended(27),
                                      Key::extended(scan::F1), Key::extended(32), Key::extended(scan::Down),
                                      Key::character(3), Key::breakKey(), Key::character('x')};
    for (const Key& k : ignored) device.press(k);
    device.pressAt(300, Key::character(' '));
    device.pressAt(600, Key::character(27));  // Escape at question 1 ends the run
    RunDriver driver(device);
    EXPECT_EQ(driver.run(""), 0);

    ASSERT_GE(device.taken.size(), ignored.size() + 1);
    const RecordingDevice::Taken& space = device.taken[ignored.size()];
    ASSERT_EQ(space.key, Key::character(' '));
    EXPECT_EQ(space.at, 300);
    EXPECT_EQ(space.bells, 0);
    expectTitleScreen(space.screen);
    EXPECT_EQ(device.bells, 1);
    EXPECT_EQ(device.bellAt, 300);
    EXPECT_EQ(device.written, "\a");
}

struct TitleEscapeCase {
    const char* what;
    std::vector<testing::TestDevice::Press> keys;
};

TEST(RunDriver, EscapeAtTheTitleEndsTheRunAsAtAChoice) {
    const std::vector<TitleEscapeCase> cases = {
        {"Escape at once", {{-1, Key::character(27)}, {-1, Key::character(' ')}}},
        {"Escape after other keys", {{-1, Key::character('1')}, {-1, Key::extended(scan::F1)}, {-1, Key::character(3)},
                                     {200, Key::character(27)}, {300, Key::character(' ')}}},
    };
    for (const TitleEscapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDevice device;
        for (const testing::TestDevice::Press& p : c.keys) device.pressAt(p.at, p.key);
        RunDriver driver(device);
        EXPECT_EQ(driver.run(""), 0);
        EXPECT_TRUE(device.restored);
        EXPECT_FALSE(driver.console().stopFlag());
        EXPECT_EQ(device.script.size(), 1u);  // the space bar is never read
        EXPECT_EQ(device.taken.back().key, Key::character(27));
        expectTitleScreen(device.taken.back().screen);
        EXPECT_EQ(device.bells, 0);
        EXPECT_FALSE(device.sawIntro);
        EXPECT_EQ(device.written, "");
        std::string message = utf8ToCp866("Внеплановое прерывание программы");
        EXPECT_EQ(std::string(device.shown.rowText(1)), message + std::string(80 - message.size(), ' '));
        for (int r = 2; r <= 25; ++r) EXPECT_EQ(std::string(device.shown.rowText(r)), std::string(80, ' ')) << r;
    }
}

TEST(RunDriver, EscapeAtTheTitleOverPlainStreamsEndsAfterTheTitleText) {
    testing::TestDevice device;
    device.terminalInput = false;
    device.terminalOutput = false;
    device.type("x\x1b x1");
    RunDriver driver(device);
    EXPECT_EQ(driver.run("/NOW"), 0);
    EXPECT_EQ(device.script.size(), 3u);
    std::string head = testing::readFile(DALVEN_SOURCE_DIR "/tests/run/transcripts/now_run_head.txt");
    std::string title = head.substr(0, head.find('\a'));
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(device.written, title + utf8ToCp866("Внеплановое прерывание программы") + "\r\n");
}

TEST(RunDriver, TitleScreenSleepsUntilAKeyComes) {
    testing::TestDevice device;
    device.pressAt(400, Key::character('x'));  // ignored: the wait goes back to sleep
    device.pressAt(900, Key::character(' '));
    device.pressAt(1200, Key::character(27));
    RunDriver driver(device);
    EXPECT_EQ(driver.run(""), 0);

    // One look at the keys once the title is shown, then a sleep that only a key ends, and the
    // same again after the ignored key.
    EXPECT_LE(device.timedWaits(0, 900), 1);
    ASSERT_GE(device.waits.size(), 3u);
    EXPECT_EQ(device.waits[1].timeoutMs, -1);
    EXPECT_LE(device.waits[1].at, 1);
    EXPECT_EQ(device.waits[2].timeoutMs, -1);
    EXPECT_EQ(device.waits[2].at, 400);
    ASSERT_GE(device.taken.size(), 2u);
    EXPECT_EQ(device.taken[1].key, Key::character(' '));
    EXPECT_EQ(device.taken[1].at, 900);
}

struct IntroCase {
    const char* what;
    long timeOfDayAtStart;  // hundredths since midnight
};

TEST(RunDriver, StartWordInSixColoursThenOneSecondWithoutReadingKeys) {
    const std::vector<IntroCase> cases = {
        {"at noon", 12L * 3600 * 100},
        {"across midnight: the pause begins at 23:59:59.50", 8640000L - 50},
        {"across midnight: the pause begins at 23:59:59.99", 8640000L - 1},
    };
    for (const IntroCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDevice device;
        device.timeOfDayAtStart = c.timeOfDayAtStart;
        device.press(Key::character(' '));
        device.pressAt(30, Key::character('1'));  // pressed during the pause: it waits, and question 1's guard drops it
        device.pressAt(300, Key::character(27));
        RunDriver driver(device);
        EXPECT_EQ(driver.run(""), 0);

        ASSERT_TRUE(device.sawIntro);
        const Screen& intro = device.intro;
        std::string word = utf8ToCp866("Начали");
        ASSERT_EQ(word.size(), 6u);
        EXPECT_EQ(std::string(intro.rowText(1)), word + std::string(74, ' '));
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(intro.cell(1, i).color, i) << "letter " << i;
        for (int r = 2; r <= 25; ++r) {
            EXPECT_EQ(std::string(intro.rowText(r)), std::string(80, ' ')) << "row " << r;
        }
        EXPECT_EQ(intro.row(), 1);
        EXPECT_EQ(intro.column(), 7);

        // No key is read before the second has passed, and the wait does not run on after it.
        EXPECT_EQ(device.bellAt, 0);
        EXPECT_GE(device.firstReadAfterBell, 100);
        EXPECT_LE(device.firstReadAfterBell, 103);
        ASSERT_EQ(device.taken.size(), 3u);
        EXPECT_EQ(device.taken[1].key, Key::character('1'));
        EXPECT_GE(device.taken[1].at, 100);
        // The screen was cleared after the pause: the '1' was taken on question 1's screen.
        EXPECT_NE(std::string(device.taken[1].screen.rowText(1)).find(utf8ToCp866("Вопрос")), std::string::npos);
        EXPECT_EQ(device.taken[2].key, Key::character(27));
    }
}

}  // namespace
}  // namespace dalven
