// The embedded profiles: the bank source's profiles in bank order, in code page 866, beside the
// item stream and not in it.
#include <gtest/gtest.h>

#include "bank/bank_cursor.h"
#include "bank/profiles.h"
#include "bank_source.h"
#include "console/cp866.h"
#include "support/helpers.h"

namespace dalven {
namespace {

TEST(Profiles, EmbeddedAsTheSourceHasThemRacesFirst) {
    banksource::Bank bank = banksource::parse(testing::readFile(DALVEN_SOURCE_DIR "/src/bank/bank.txt"));
    ASSERT_EQ(bank.profiles.size(), static_cast<std::size_t>(kRaceCount + kProfessionCount));
    for (int i = 1; i <= kRaceCount + kProfessionCount; ++i) {
        const banksource::Profile& source = bank.profiles[i - 1];
        // Both accessors count from 1, so the first index past kRaceCount becomes profession 1,
        // while the source's list simply runs on.
        const Profile& embedded = i <= kRaceCount ? raceProfile(i) : professionProfile(i - kRaceCount);
        SCOPED_TRACE(source.label);
        EXPECT_EQ(embedded.title, utf8ToCp866(source.title));
        // Stops the test on a difference, since the loop below indexes both lists by this count.
        ASSERT_EQ(embedded.lineCount, static_cast<int>(source.lines.size()));
        for (int j = 0; j < embedded.lineCount; ++j) EXPECT_EQ(embedded.lines[j], utf8ToCp866(source.lines[j]));
    }
    // Converts the other way, so the result does not rest on utf8ToCp866 alone.
    EXPECT_EQ(cp866ToUtf8(raceProfile(1).title), bank.profiles[0].title);
    EXPECT_EQ(bank.profiles[0].label, "Майа");
    EXPECT_EQ(bank.profiles[31].label, "Владыка");
}

TEST(Profiles, ItemStreamStillEndsWithTheLastProfessionLabel) {
    BankCursor cursor;
    // Passes all items but the last of 11804; a profile text added to the stream would change the
    // count or the final item.
    cursor.skipItems(11804 - 1);
    EXPECT_EQ(cp866ToUtf8(cursor.readText()), "Владыка");
    EXPECT_TRUE(cursor.atEnd());
}

}  // namespace
}  // namespace dalven
