// --help, -h and --version: only as the whole command line, printed in the locale's encoding
// without the terminal; every other command line is the questionnaire's own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <iconv.h>
#include <unistd.h>

#include "run/conventions.h"

namespace dalven {
namespace {

// Checks the handling of the convention words at two levels. The first two tests call conventionOf
// and conventionText directly, on argument lists built in memory and with a made-up version. The
// later ones start the built program through a shell with runProgram and compare its output and
// exit status with the text conventionText gives in the test process. That text is UTF-8, so
// utf8To converts it before it is compared with what the program prints under a KOI8-R locale.
struct ConventionCase {
    std::vector<const char*> arguments;  // behind the program's name
    Convention expected;
};

TEST(Conventions, OnlyAWholeCommandLineOfOneOfTheWordsCounts) {
    const std::vector<ConventionCase> cases = {
        {{"--help"}, Convention::Help},
        {{"-h"}, Convention::Help},
        {{"--version"}, Convention::Version},
        {{}, Convention::None},
        {{"--help", "/NOW"}, Convention::None},
        {{"/SIM", "--version"}, Convention::None},
        {{"--help", "--version"}, Convention::None},
        {{"--help "}, Convention::None},
        {{" --help"}, Convention::None},
        {{"--HELP"}, Convention::None},
        {{"-help"}, Convention::None},
        {{"--versions"}, Convention::None},
        {{"-v"}, Convention::None},
        {{"-V"}, Convention::None},
        {{"/?"}, Convention::None},
        {{""}, Convention::None},
    };
    for (const ConventionCase& c : cases) {
        // The program's name takes the first place, so the case with no arguments passes a count
        // of 1. No null pointer follows the last argument here: the count alone bounds what may be
        // read.
        std::vector<const char*> argv = {"dalven"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        // The brackets make blanks and empty arguments visible in a failure message: "--help "
        // shows as [--help ] and an empty argument as [].
        for (const char* a : c.arguments) shown += std::string("[") + a + "]";
        EXPECT_EQ(conventionOf(static_cast<int>(argv.size()), argv.data()), c.expected) << shown;
    }
}

TEST(Conventions, UsageNamesEverySwitchInTheTitleScreensWords) {
    std::string usage = conventionText(Convention::Help, "9.9");
    for (const char* words : {"/SIM   для отмены: Полная статистика", "/GR    для отмены: Укрупненная статистика по расе",
                              "/NOC   для отмены: Статистика только по существенным данным",
                              "/SER   для исключения из анализа рас 'Эллери Ахе' и 'Вормандский хоббит'",
                              "/LOAD  для повторной выдачи результатов анализа", "/NOW   ", "/INFO  ", "man dalven",
                              "определяет ваш аналог"})
        EXPECT_NE(usage.find(words), std::string::npos) << words;
    EXPECT_EQ(conventionText(Convention::Version, "9.9"), "dalven 9.9\n");
}

// The status stays -1 when the pipe could not be opened, and is also -1 when the command did not
// exit normally, so neither passes for an exit status of 0.
struct Printed {
    std::string out;
    int status = -1;
};

// The arguments go to the shell unquoted, so "--help /NOW" reaches the program as two. Input from
// /dev/null gives end of file at once instead of a wait for keys, and error output joins `out`, so
// an exact comparison also fails on a stray message there.
Printed runProgram(const std::string& environment, const std::string& arguments) {
    std::string command = environment + " '" DALVEN_BINARY "' " + arguments + " </dev/null 2>&1";
    Printed p;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return p;
    char buffer[4096];
    // Reads up to the end of the output before pclose, so a program that fills the pipe is not
    // left blocked while the test waits for it.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) p.out.append(buffer, n);
    int status = pclose(pipe);
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

std::string utf8To(const char* codeset, const std::string& utf8) {
    iconv_t cd = iconv_open(codeset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << codeset;
    // EXPECT_NE records the failure but does not leave the function, and ASSERT_NE cannot be used
    // in one that returns a value, hence the second check before the descriptor is used.
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft by the bytes it writes. Four Cyrillic letters are 8 bytes of UTF-8, so
    // the buffer has 16; KOI8-R fills 4, outLeft ends at 12 and the text is cut to 4.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(Conventions, TheProgramPrintsInTheLocalesEncodingAndEnds) {
    std::string usage = conventionText(Convention::Help, DALVEN_VERSION);
    for (const char* word : {"--help", "-h"}) {
        Printed p = runProgram("LC_ALL=C.UTF-8", word);
        EXPECT_EQ(p.status, 0) << word;
        EXPECT_EQ(p.out, usage) << word;
    }
    // The plain C locale gets UTF-8, as the program's screens do.
    EXPECT_EQ(runProgram("LC_ALL=C", "--help").out, usage);
    Printed version = runProgram("LC_ALL=C.UTF-8", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("dalven ") + DALVEN_VERSION + "\n");

    // A KOI8-R locale, made for the test where the machine has the locale sources.
    std::string locales = ::testing::TempDir() + "dalven_locales_" + std::to_string(::getpid());
    // The process id in the directory name keeps test processes running at the same time apart.
    std::string make = "mkdir -p '" + locales + "' && localedef -i ru_RU -f KOI8-R '" + locales + "/ru_RU.KOI8-R' >/dev/null 2>&1";
    if (std::system(make.c_str()) == 0) {
        Printed koi = runProgram("LOCPATH='" + locales + "' LC_ALL=ru_RU.KOI8-R", "--help");
        EXPECT_EQ(koi.status, 0);
        EXPECT_EQ(koi.out, utf8To("KOI8-R", usage));
    } else {
        std::printf("no KOI8-R locale could be made here: that case is left out\n");
    }
    // Runs on both paths, since mkdir may have made the directory even where localedef failed.
    std::system(("rm -rf '" + locales + "'").c_str());
}

TEST(Conventions, TheWordsAmongOtherTextStartTheQuestionnaire) {
    for (const char* line : {"--help /NOW", "/NOW --version", "-h -h"}) {
        Printed p = runProgram("LC_ALL=C.UTF-8", line);
        EXPECT_EQ(p.status, 0) << line;
        // The usage text contains "man dalven", as checked above, so its absence shows that the
        // usage was not printed.
        EXPECT_EQ(p.out.find("man dalven"), std::string::npos) << line;
        EXPECT_NE(p.out.find("v 1.01 beta"), std::string::npos) << line;  // the title screen's first row
    }
}

}  // namespace
}  // namespace dalven
