// The line editor over keys built from arbitrary bytes, then the item rule on each entered
// line. A byte is a character key, except 0xFF, which takes the next byte: 0 the break key,
// 1 the character 0xFF, anything else the key without a character of that scan code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/keys.h"
#include "console/line_editor.h"
#include "fuzz_check.h"

using namespace dalven;

namespace {

void checkItem(const std::string& line) {
    std::optional<std::string> item = applyItemRule(line);
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        FUZZ_CHECK(item && item->empty());
        return;
    }
    if (line[start] == '"') {
        if (!item) return;  // something behind the closing quote
        FUZZ_CHECK(item->find('"') == std::string::npos);
        FUZZ_CHECK(line.compare(start + 1, item->size(), *item) == 0);
        return;
    }
    const std::string trimmed = line.substr(start, line.find_last_not_of(' ') - start + 1);
    if (trimmed.find(',') != std::string::npos) {
        FUZZ_CHECK(!item);
    } else {
        FUZZ_CHECK(item && *item == trimmed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineEditor editor;
    for (std::size_t i = 0; i < size; ++i) {
        Key key = Key::character(data[i]);
        if (data[i] == 0xFF && i + 1 < size) {
            const std::uint8_t next = data[++i];
            key = next == 0 ? Key::breakKey() : next == 1 ? Key::character(0xFF) : Key::extended(next);
        }
        const std::string before = editor.line();
        const LineEditor::Outcome outcome = editor.handle(key);
        const std::string& line = editor.line();

        FUZZ_CHECK(line.size() <= LineEditor::kMaxLength);
        FUZZ_CHECK(editor.cursor() <= line.size());
        FUZZ_CHECK(editor.previousLength() == before.size());
        if (std::optional<std::size_t> from = editor.firstChanged()) {
            FUZZ_CHECK(*from <= std::min(before.size(), line.size()));
            FUZZ_CHECK(before.compare(0, *from, line, 0, *from) == 0);
            FUZZ_CHECK(before != line);
        } else {
            FUZZ_CHECK(before == line);
        }

        if (outcome == LineEditor::Outcome::Entered) {
            FUZZ_CHECK(!editor.insertMode());
            checkItem(line);
            editor = LineEditor{};  // "Redo from start": a new, empty line
        } else if (outcome == LineEditor::Outcome::Broken) {
            return 0;
        }
    }
    checkItem(editor.line());
    return 0;
}
