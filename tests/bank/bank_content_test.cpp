// The embedded bank as the cursor reads it: its item count, the layout of its 52 records, the
// prompt lines, answer counts and labels it must carry, and question 5 as it is laid down.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_cursor.h"
#include "bank/scale_labels.h"
#include "console/cp866.h"
#include "console/errors.h"
#include "support/helpers.h"

namespace dalven {
namespace {

// The 52 records hold 352 answers, so they take 52 * 3 + 33 * 352 = 11772 items; the 21 race and
// 11 profession labels bring the total to 11804. Adding or removing an answer moves this figure by
// 33, and with it the item numbers the tests below spell out.
constexpr int kItems = 11804;

// The expected strings are written in UTF-8 and go through cp before they are compared with the
// bank's bytes. The answer counts fix the length of each record, so a wrong count would shift
// everything read after it.
struct PromptRow {
    int answers;
    const char* line1;
    const char* line2;
};

// Answer count and both prompt lines of questions 1 to 52, as stored.
const PromptRow kPrompts[kQuestionCount] = {
    {7, "Ваше любимое произведение 'по Дальвену':", ""},  // 1
    {9, "Ваша любимая книга (из перечисленных)", ""},  // 2
    {6, "Ваш любимый музыкальный жанр:", ""},  // 3
    {7, "Ваша любимая компьютерная игра (из перечисленных):", ""},  // 4
    {5, "Ваше любимое время года:", ""},  // 5
    {5, "Ваше любимое время суток:", ""},  // 6
    {9, "Ваш любимый цвет в одежде:", ""},  // 7
    {7, "Ваш любимый напиток:", ""},  // 8
    {8, "Ваша любимая еда:", ""},  // 9
    {9, "Ваше любимое оружие:", ""},  // 10
    {6, "В наибольшей степени вы согласны со следующей поговоркой:", ""},  // 11
    {5, "Ваш психологический тип:", ""},  // 12
    {9, "Наиболее комфортно вы чувствуете себя:", ""},  // 13
    {8, "Ваша любимая школьная дисциплина:", ""},  // 14
    {8, "Ваш женский идеал:", ""},  // 15
    {7, "Ваш мужской идеал", ""},  // 16
    {6, "Из нижеперечисленых вам наиболее симпатична следующая личность", ""},  // 17
    {6, "Самый страшный монстр в Средиземьи:", ""},  // 18
    {8, "Какое прозвище вы предпочли бы слышать, после своего имени", ""},  // 19
    {7, "Конфликтные ситуации вы предпочитаете решать:", ""},  // 20
    {9, "Какое занятие вы бы избрали для себя в мире Арды?", ""},  // 21
    {8, "В каком случае вы сочтете, что ваша жизнь прошла достойно:", ""},  // 22
    {6, "Вы нашли странный артефакт, возможно магический. Ваши действия:", ""},  // 23
    {9, "Вы имеете возможность изучить одно-единственное заклинание", "Какое из перечисленных вы предпочтете:"},  // 24
    {7, "Вам необходимо переправиться через бурную реку, в незнакомом месте", "Ваши действия:"},  // 25
    {9, "Вы желаете отомстить человеку, виновному в гибели вашего отца. Но его высокое", "мастерство мечника ведет к тому, что в поединке он одолеет вас. Ваши действия:"},  // 26
    {5, "Вы находите на улице кошелек с золотыми монетами и монограммой владельца", "Ваши действия:"},  // 27
    {9, "У вас выдалась свободная минутка (часов этак на пять).", "Как вы проведете свободное время?"},  // 28
    {5, "Вы - один из лидеров влиятельной партии. На пути вашей партии к власти стоит", "лишь другая партия, менее влиятельная, но все равно сильная. Ваши действия:"},  // 29
    {8, "Ваш юный и несколько романтичный друг вызвал на дуэль человека, намного", "превосходящего его во владении оружием. Ваши действия:"},  // 30
    {8, "Любимой/любимому на день рожденья вы подарите:", ""},  // 31
    {5, "Вы нашли записку на неизвестном языке. Вдруг на вашем пути появляется", "закутанная в плащ личность и предлагает вам 500 золотых за нее. Ваши действия:"},  // 32
    {7, "В ваши руки попадают документы, серьезно компроментирующие высокопоставленного", "чиновника. По закону кара за его деяния - смерть. Ваши действия:"},  // 33
    {4, "Разбирая семейные архивы вы наткнулись на старую карту, указывающую", "местоположение древнего клада. Ваши действия:"},  // 34
    {6, "Вас преследуют. У вас есть несколько вариантов бегства.", "Ваши действия:"},  // 35
    {7, "Вы отчаянно влюблены, но ваш любымый(ая) безразличен к вам.", "Ваши действия:"},  // 36
    {6, "В праздничной толпе вы обнаруживаете, что кто-то ", "подозрительно пристально рассматривает вас. Ваши действия:"},  // 37
    {6, "В ваших руках пленник, обладающий важной информацией", "и не желающий ее выдавать. Ваши действия:"},  // 38
    {6, "Превратности пути приводят вас к месту отчаяного сражения. На одной стороне ", "сражаются люди(5) и эльфы(3), на другой - орки(22) и тролли(1). Ваши действия:"},  // 39
    {5, "Вы находитесь в городе, осажденном варварами. Вероятность падения города - 99%.", "Ваш родственник из Ратуши достал вам допуск на корабль, покидающий город. Ваши  действия:"},  // 40
    {5, "Вы, с крупного отряда воинов находитесь в чужой стране. Проходя через деревню", "вы видите, как по местным законам казнят ребенка за кражу зерна. Ваши действия:"},  // 41
    {5, "Вы находите незнакомый прекрасный цветок. Ваши действия:", ""},  // 42
    {6, "Вы возвращаетесь с большого пира у могучего владыки. Ваши впечатления:", ""},  // 43
    {5, "Средиземье, 3я эпоха. В ваши руки попадает карта тайного подземного хода", "ведущего в Ортханк. Ваши действия"},  // 44
    {5, "Средиземье, 3я эпоха. Вы попали в плен и проданы в рабство в страшные", "Самоцветные Копи Харада, где самые крепкие выживают недолго. Ваши действия:"},  // 45
    {9, "Белерианд, 1я эпоха. Вы - единственный свидетель смерти Берена и Лучиэнь", "Сильмарилл - у вас в руках. Ваши действия?"},  // 46
    {3, "Нуменор, 2я эпоха. Перед вами стоит выбор - стать прислужником в Черном", "Храме (помогать при жертвоприношениях), или быть казненным. Ваши действия:"},  // 47
    {9, "Белерианд, конец 1й эпохи. В ваши руки попадает артефакт, способный", "создавать магическую завесу, типа пояса Мелиан. Ваши действия:"},  // 48
    {8, "Валинор, начало 1й эпохи. Первое пленение Мелькора. Валар спрашивают ", "вашего совета - как им поступить с Мелькором. Ваш ответ:"},  // 49
    {9, "Средиземье, 4я эпоха. Где бы вы предпочли жить?", ""},  // 50
    {6, "Белерианд, 1я эпоха. Какое из сокровищ разрушенного Нарготронда вы", "возьмете себе? (Вы можете взять только одно, вы и так тяжело нагружены)"},  // 51
    {5, "Средиземье, 3я эпоха. Будь вы на месте Фродо, как бы вы", "поступили с Горлумом?"},  // 52
};

// In scale order: entry i - 1 here is label i of a RaceScale, and the weight columns of a race row
// follow the same order. Swapping two labels would attach their weights to the wrong race.
const char* const kRaceLabels[kRaceCount] = {
    "Майа", "Ваниар", "Нолдор", "Телери", "Лайквенди", "Арнорец", "Гондорец", "Лоссох", "Вастак", "Харадрим", "Роханец",
    "Дунландец", "Гном", "Энт", "Хуорн", "Хоббит", "Тролль", "Орк", "Полуорк", "Эллери Ахе", "Вормандский хоббит",
};
// These follow the race labels directly in the bank, so the last one is also its last item.
const char* const kProfessionLabels[kProfessionCount] = {
    "Крестьянин", "Охотник", "Кузнец", "Воин", "Купец", "Разбойник", "Чародей", "Целитель", "Книжник", "Чиновник", "Владыка",
};

// Brings an expected text into the bank's own encoding, so that comparisons are made byte for byte
// on what is stored.
std::string cp(const char* utf8) { return utf8ToCp866(utf8); }

using testing::errorOf;

// One question as read from the bank. After a complete read, texts, races and professions each
// have as many elements as answers says, and element a of all three belongs to the same answer. A
// record that was not reached keeps answers at 0 and its vectors empty.
struct Record {
    std::string prompt1, prompt2;
    int answers = 0;
    std::vector<std::string> texts;
    std::vector<std::array<float, kRaceCount>> races;
    std::vector<std::array<float, kProfessionCount>> professions;
    int firstItem = 0;  // of the bank, from 1
    // Prompts, answer count, texts and weights together; firstItem + items is where the next
    // record begins.
    int items = 0;
};

// Reads the 52 records as the questionnaire does: texts first, then all race rows, then all
// profession rows.
std::vector<Record> readRecords(BankCursor& cursor) {
    // Sized before reading, so that even an early return hands back 52 records and the callers'
    // fixed indexes stay within the vector.
    std::vector<Record> records(kQuestionCount);
    int item = 1;
    for (Record& r : records) {
        r.firstItem = item;
        r.prompt1 = cursor.readText();
        r.prompt2 = cursor.readText();
        float n = cursor.readNumber();
        r.answers = static_cast<int>(n);
        // Truncation exposes a fractional count: 7.5 becomes 7 and no longer equals n. The range
        // check comes before the count is used to size anything, since a wrong count usually means
        // that the cursor has lost its place. The count is the record's third item, hence item + 2
        // in the message.
        if (r.answers != n || r.answers < 1 || r.answers > kAnswerCapacity) {
            ADD_FAILURE() << "answer count " << n << " at item " << item + 2;
            return records;
        }
        for (int a = 0; a < r.answers; ++a) r.texts.push_back(cursor.readText());
        // The rows get their size first so that the loops below can fill them in place; the width
        // of each row comes from its array type, 21 weights for races and 11 for professions.
        r.races.resize(r.answers);
        r.professions.resize(r.answers);
        for (auto& row : r.races)
            for (float& w : row) w = cursor.readNumber();
        for (auto& row : r.professions)
            for (float& w : row) w = cursor.readNumber();
        // Two prompts and the count make 3; each answer adds its text, 21 race weights and 11
        // profession weights, 33 in all. Question 1 with 7 answers takes 3 + 231 = 234 items.
        r.items = 3 + 33 * r.answers;
        item += r.items;
    }
    return records;
}

// Reads numbers as texts too, so the count depends only on how the items are separated and not on
// the record layout. The loop may take one item more than expected: a bank that is too long then
// ends with 11805 entries and fails the size check instead of being read to its end.
TEST(BankContent, ReadsAsExactlyItsItemsAsTexts) {
    BankCursor cursor;
    std::vector<std::string> items;
    while (!cursor.atEnd() && items.size() <= kItems) items.push_back(cursor.readText());
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
    // The loop has to have used up the bank first; one more read must then stop with the
    // out-of-data error.
    EXPECT_EQ(errorOf([&] { cursor.readText(); }), kOutOfData);
    EXPECT_EQ(items[0], cp("Ваше любимое произведение 'по Дальвену':"));
    // Item numbers count from 1, so 1 is taken off for the vector. The 32 labels fill the end of
    // the bank, which puts the first at 11804 - 32 + 1 = 11773.
    EXPECT_EQ(items[11773 - 1], cp("Майа"));
    EXPECT_EQ(items[11804 - 1], cp("Владыка"));
}

// Checks records and labels in one pass over the same cursor. The labels can be read only once all
// the records have been consumed, so the order of the two halves matters.
TEST(BankContent, RecordsCarryTheirPromptsCountsAndLabels) {
    BankCursor cursor;
    std::vector<Record> records;
    // An ErrorStop raised while reading is reported with its number, and FAIL leaves the test
    // before the records are examined.
    try {
        records = readRecords(cursor);
    } catch (const ErrorStop& stop) {
        FAIL() << "the records stop the run with error " << stop.number;
    }
    for (int q = 1; q <= kQuestionCount; ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        const Record& r = records[q - 1];
        EXPECT_EQ(r.prompt1, cp(kPrompts[q - 1].line1));
        EXPECT_EQ(r.prompt2, cp(kPrompts[q - 1].line2));
        EXPECT_EQ(r.answers, kPrompts[q - 1].answers);
        // Lengths are in code page 866 bytes, one per character. The limits apply to the answer
        // texts, not to the prompts.
        for (const std::string& text : r.texts) {
            EXPECT_GE(text.size(), 3u) << cp866ToUtf8(text);
            EXPECT_LE(text.size(), 76u) << cp866ToUtf8(text);
            // Allowed are printable ASCII without the double quote and the two ranges that hold
            // the Russian letters, 128 to 175 and 224 to 239. The codes between them are mostly
            // box-drawing characters, and the letter Ё at 240 and 241 falls outside.
            for (unsigned char c : text)
                EXPECT_TRUE((c >= 32 && c < 127 && c != '"') || (c >= 128 && c <= 175) || (c >= 224 && c <= 239))
                    << "code " << int(c) << " in " << cp866ToUtf8(text);
        }
        // Generic because race and profession rows are arrays of different widths. The weights
        // arrive as floats but must be whole numbers from -9 to 9.
        auto checkWeights = [](const auto& rows) {
            for (const auto& row : rows)
                for (float w : row) EXPECT_TRUE(w == static_cast<int>(w) && w >= -9 && w <= 9) << w;
        };
        checkWeights(r.races);
        checkWeights(r.professions);
    }
    // Positions worked out from the answer counts: questions 1 to 4 have 7 + 9 + 6 + 7 = 29
    // answers, so they take 4 * 3 + 33 * 29 = 969 items and question 5 starts at 970. Its 5
    // answers make 168 items, ending at 1137. Question 47 has 3 answers, hence 102.
    EXPECT_EQ(records[0].items, 234);
    EXPECT_EQ(records[4].firstItem, 970);
    EXPECT_EQ(records[4].firstItem + records[4].items - 1, 1137);
    EXPECT_EQ(records[46].items, 102);

    RaceScale races;
    ProfessionScale professions;
    // Continues from where the last record ended. Both scales are filled from index 1, while the
    // expected tables start at 0.
    readScaleLabels(cursor, races, professions);
    for (int i = 1; i <= kRaceCount; ++i) EXPECT_EQ(races[i], cp(kRaceLabels[i - 1])) << "race " << i;
    for (int i = 1; i <= kProfessionCount; ++i) EXPECT_EQ(professions[i], cp(kProfessionLabels[i - 1])) << "profession " << i;
    // Nothing may follow the last profession label.
    EXPECT_TRUE(cursor.atEnd());
}

// Compares one whole record value by value, which would show weights that are swapped or shifted
// within a row even when the item counts still agree.
TEST(BankContent, QuestionFiveIsLaidDownWeightForWeight) {
    BankCursor cursor;
    std::vector<Record> records = readRecords(cursor);
    const Record& q5 = records[4];
    const char* const texts[] = {"Весна", "Лето", "Осень", "Зима", "У природы нет плохой погоды"};
    // Stops the test on a different count, because the loops below index five answers.
    ASSERT_EQ(q5.answers, 5);
    for (int a = 0; a < 5; ++a) EXPECT_EQ(q5.texts[a], cp(texts[a]));
    const std::array<std::array<float, kRaceCount>, 5> races = {{
        {2, 2, 1, 4, 4, 3, 2, 1, 1, 1, 2, 1, 1, 4, 3, 3, 2, 2, 2, 3, 2},
        {2, 4, 2, 3, 3, 2, 4, 1, 4, 3, 3, 1, 3, 3, 4, 3, 2, 2, 2, 0, 2},
        {2, 0, 0, 3, 3, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0},
        {5, 1, 1, 3, 3, 2, 1, 3, 0, 1, 1, 1, 1, 5, 3, 3, 0, 0, 0, 1, 0},
    }};
    const std::array<std::array<float, kProfessionCount>, 5> professions = {{
        {2, 3, 1, 1, 0, 1, 1, 1, 1, 1, 0},
        {4, 3, 2, 2, 3, 1, 1, 2, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 3, 2, 3, 1, 0},
        {0, 0, 1, 1, 1, 1, 2, 1, 1, 1, 0},
        {0, 0, 1, 0, 1, 0, 2, 2, 2, 0, 5},
    }};
    // Whole rows are compared exactly; that is sound for floats here, as small whole numbers have
    // an exact representation.
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(q5.races[a], races[a]) << "race row of answer " << a + 1;
        EXPECT_EQ(q5.professions[a], professions[a]) << "profession row of answer " << a + 1;
    }
}

// Two ways through the records must end at the same place: one skips by arithmetic and reads
// nothing but the counts, the other reads each item. If the record layout changed, the fixed 33
// would leave the skipping cursor somewhere other than the first race label.
TEST(BankContent, ReplayAndQuestionnaireLeaveTheCursorOnTheFirstLabel) {
    BankCursor skipping;
    for (int q = 1; q <= kQuestionCount; ++q) {
        skipping.skipItems(2);
        int n = static_cast<int>(skipping.readNumber());
        // Passes over the n texts and both blocks of weights in one step; for question 1 that is
        // 33 * 7 = 231 items after the count.
        skipping.skipItems(33 * n);
    }
    EXPECT_EQ(skipping.readText(), cp("Майа"));

    BankCursor reading;
    // The records themselves are not needed, just the position in which reading them leaves the
    // cursor.
    readRecords(reading);
    EXPECT_EQ(reading.readText(), cp("Майа"));
}

}  // namespace
}  // namespace dalven
