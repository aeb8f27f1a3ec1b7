#include "console/console.h"

#include <cassert>

#include "console/errors.h"
#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/settings.h"

namespace dalven {

Console::Console(Device& device) : device_(device) {}

void Console::openConsole() {
    inputTerminal_ = device_.inputIsTerminal();
    outputTerminal_ = device_.outputIsTerminal();
    auto [row, column] = device_.startPosition();
    screen_.takeOver(row, column);
    screen_.setColor(7);
    labelLine_ = false;
    generator_ = 327680;
    stopFlag_ = false;
}

void Console::clearScreen() {
    screen_.clear(labelLine_);
    dirty_ = true;
}

void Console::setColor(int color) {
    if (color < 0 || color > 15) throw ErrorStop{kIllegalFunctionCall};
    screen_.setColor(color);
}

void Console::locate(int row, int column) {
    if (row < 1 || row > Screen::kWindowRows || column < 1 || column > Screen::kColumns)
        throw ErrorStop{kIllegalFunctionCall};
    screen_.locate(row, column);
    dirty_ = true;
}

void Console::lineEnd() {
    screen_.lineEnd();
    dirty_ = true;
    if (!outputTerminal_) {
        device_.write("\r\n");
        streamColumn_ = 1;
    }
}

void Console::writeCharacters(std::string_view text) {
    if (text.empty()) return;
    screen_.writeCharacters(text);
    dirty_ = true;
    if (!outputTerminal_) {
        device_.write(text);
        streamColumn_ += static_cast<int>(text.size());
    }
}

void Console::printText(std::string_view text, bool endLine) {
    bool fitBreak;
    if (outputTerminal_) {
        fitBreak = screen_.needsLineEndBefore(text.size());
    } else {
        int left = Screen::kWrapPending - streamColumn_;
        fitBreak = !text.empty() && streamColumn_ != 1 && static_cast<int>(text.size()) > left;
    }
    if (fitBreak) lineEnd();
    writeCharacters(text);
    if (endLine) lineEnd();
}

void Console::printNumber(float value, bool endLine) { printText(formatListForm(value), endLine); }

void Console::printRankedRow(float rank, std::string_view label, float percentage) {
    printText(formatRankedRow(rank, label, percentage), true);
}

void Console::present(CursorShape cursor) {
    if (!outputTerminal_) return;
    if (!dirty_ && cursor == CursorShape::Hidden) return;
    shownSincePoll_ = true;
    device_.show(screen_, cursor);
    dirty_ = cursor != CursorShape::Hidden;
}

std::optional<Key> Console::nextKey(int timeoutMs) {
    std::optional<Key> key = device_.readKey(timeoutMs);
    if (!key && device_.inputEnded()) endProgram();
    return key;
}

std::string Console::pollKey() {
    // A poll that follows a poll with no clock read between belongs to a loop that nothing but a
    // key can move on (the title, a choice prompt): it sleeps until the key comes, with no
    // wake-ups meanwhile. A loop that reads the clock (the key guard) is paced instead: a poll
    // that finds nothing sleeps a moment, and a key still arrives at once. The first poll after
    // new output does not sleep, so what the caller writes next (the choice prompt behind the
    // key guard) is not held back.
    present();
    int wait = !clockReadSincePoll_ ? -1 : shownSincePoll_ ? 0 : kPollSleepMs;
    clockReadSincePoll_ = false;
    shownSincePoll_ = false;
    for (;;) {
        std::optional<Key> key = nextKey(wait);
        if (!key) return {};
        switch (key->kind) {
        case Key::Character: return std::string(1, static_cast<char>(key->code));
        case Key::Extended: return std::string{'\0', static_cast<char>(key->code)};
        case Key::Break: wait = 0; break;  // dropped; look at the next waiting key
        }
    }
}

std::string Console::waitKey() {
    present();
    std::optional<Key> key;
    while (!(key = nextKey(-1))) {
    }
    if (key->kind == Key::Character) return std::string(1, static_cast<char>(key->code));
    return std::string(1, '\0');
}

void Console::beep() {
    present();
    device_.write("\a");
}

float Console::clockSeconds() {
    present();
    clockReadSincePoll_ = true;
    return static_cast<float>(static_cast<double>(device_.clockHundredths()) / 100.0);
}

float Console::secondsSince(float start) {
    float elapsed = clockSeconds() - start;
    if (elapsed < 0) elapsed += 86400;
    return elapsed;
}

void Console::idle() { pause(kPollSleepMs); }

void Console::pause(int ms) {
    present();
    device_.sleepMs(ms);
}

float Console::randomUnit() {
    generator_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(generator_) * 16598013u + 12820163u) % 16777216u);
    return static_cast<float>(generator_) / 16777216.0f;
}

// Plain output outside the text window. On the terminal it goes into the screen like all other
// output, so a redraw after a resize or a resume keeps it.
void Console::plainLineEnd() {
    if (!outputTerminal_) {
        device_.write("\r\n");
        return;
    }
    screen_.plainLineEnd();
    dirty_ = true;
}

void Console::writePlain(std::string_view text) {
    if (!outputTerminal_) {
        device_.write(text);
        return;
    }
    screen_.writePlain(text);
    dirty_ = true;
}

void Console::stopWithError(int number) {
    plainLineEnd();
    writePlain(errorMessage(number));
    plainLineEnd();
    stopFlag_ = true;
    endProgram();
}

void Console::endProgram() { throw ProgramEnd{}; }

void Console::finish() {
    if (finished_) return;
    finished_ = true;
    if (stopFlag_ && inputTerminal_ && outputTerminal_) {
        plainLineEnd();
        writePlain("Hit any key to return to system");
        present();
        device_.sleepMs(kEndPauseMs);
        device_.discardKeys();
        while (!device_.readKey(-1) && !device_.inputEnded()) {
        }
        plainLineEnd();
    }
    device_.finishing();
    present();
    device_.restore();
}

std::string Console::inputLine(std::string_view prompt) {
    for (;;) {
        writeCharacters(prompt);
        if (screen_.column() >= Screen::kWrapPending) {
            screen_.lineEnd();
            dirty_ = true;
        }
        int startRow = screen_.row();
        const int startColumn = screen_.column();
        unsigned long scrolls = screen_.scrollCount();

        // Screen position of a place in the line; keeps the start row in step with scrolling.
        // The end of a line that fills column 80 is the wrap-pending state, as after printText:
        // the next row is not touched until a character goes there.
        auto placeCursor = [&](std::size_t index, std::size_t length) {
            startRow -= static_cast<int>(screen_.scrollCount() - scrolls);
            scrolls = screen_.scrollCount();
            int offset = startColumn - 1 + static_cast<int>(index);
            bool pending = index > 0 && index == length && offset % Screen::kColumns == 0;
            if (pending) --offset;
            int row = startRow + offset / Screen::kColumns;
            int column = pending ? Screen::kWrapPending : offset % Screen::kColumns + 1;
            while (row > Screen::kWindowRows) {
                screen_.setCursor(Screen::kWindowRows, 1);
                screen_.lineEnd();
                --row;
                --startRow;
                scrolls = screen_.scrollCount();
            }
            screen_.setCursor(row, column);
            dirty_ = true;
        };

        LineEditor editor;
        LineEditor::Outcome outcome = LineEditor::Outcome::Editing;
        while (outcome == LineEditor::Outcome::Editing) {
            present(editor.insertMode() ? CursorShape::HalfBlock : CursorShape::Underline);
            std::optional<Key> key = device_.readKey(-1);
            if (!key) {
                if (device_.inputEnded()) throw ErrorStop{kInputPastEndOfFile};
                continue;
            }
            outcome = editor.handle(*key);
            if (editor.beepWanted()) device_.write("\a");
            if (editor.labelLineToggled()) labelLine_ = !labelLine_;
            if (std::optional<std::size_t> from = editor.firstChanged()) {
                const std::string& line = editor.line();
                placeCursor(*from, *from);
                std::string redraw = line.substr(*from);
                if (editor.previousLength() > line.size())
                    redraw.append(editor.previousLength() - line.size(), ' ');
                screen_.writeCharacters(redraw);
            }
            placeCursor(editor.cursor(), editor.line().size());
            if (inputTerminal_ && !outputTerminal_)
                device_.echoLine(editor.line(), editor.cursor(), outcome != LineEditor::Outcome::Editing);
        }

        if (outcome == LineEditor::Outcome::Broken) {
            device_.discardKeys();
            if (outputTerminal_) {
                writeCharacters("*Break*");
            } else {
                device_.write("*Break*\r\n");
            }
            stopFlag_ = true;
            endProgram();
        }

        if (!outputTerminal_) {
            device_.write(editor.line());
            streamColumn_ += static_cast<int>(editor.line().size());
        }
        lineEnd();
        if (std::optional<std::string> item = applyItemRule(editor.line())) return *item;
        lineEnd();
        printText("Redo from start", true);
    }
}

}  // namespace dalven
