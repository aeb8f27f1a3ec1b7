// The line editor of prompted line input, as a pure state machine over keys; the console
// draws it. Also the item rule that turns an entered line into one text item.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace dalven {

class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;

    enum class Outcome { Editing, Entered, Broken };

    // Applies one key and says whether editing goes on, ended with Enter, or was broken off
    // (Ctrl+C or the break key).
    Outcome handle(const Key& key);

    const std::string& line() const { return line_; }
    std::size_t cursor() const { return cursor_; }
    bool insertMode() const { return insert_; }

    // What the last handle() asked of the console besides the new line.
    bool beepWanted() const { return beep_; }
    bool labelLineToggled() const { return toggleLabels_; }
    // Start of what the last key changed, for a redraw from there; nullopt if the line is unchanged.
    std::optional<std::size_t> firstChanged() const { return firstChanged_; }
    // Length of the line before the last key, so cells it no longer covers can be blanked.
    std::size_t previousLength() const { return previousLength_; }

private:
    // Enters one character at the cursor as a typed key does, or beeps at the length limit.
    void enter(char c);

    std::string line_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    bool beep_ = false;
    bool toggleLabels_ = false;
    std::optional<std::size_t> firstChanged_;
    std::size_t previousLength_ = 0;
};

// The item rule: a line must hold exactly one text item. Gives the item, or nullopt when the
// rule fails ("Redo from start").
std::optional<std::string> applyItemRule(std::string_view line);

}  // namespace dalven
