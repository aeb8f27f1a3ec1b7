// Settings of the program, in one place.
#pragma once

namespace dalven {

// Row 2 of the title screen, after 24 blanks.
inline constexpr const char* kCreditLineUtf8 = "Проект dalven, 2026";
// Row 9 of the title screen: where to send reports of errors and suggestions.
inline constexpr const char* kContactAddress = "dalven@example.org";

// How long a lone Escape byte waits for the rest of an escape sequence.
inline constexpr int kEscapeTimeoutMs = 40;
// How long a poll that finds no key lets the process sleep.
inline constexpr int kPollSleepMs = 10;
// The pause before the key wait that ends the program after a failure.
inline constexpr int kEndPauseMs = 300;
// Least time between two frames of the animation (60 frames a second at most).
inline constexpr int kFrameIntervalMs = 17;

}  // namespace dalven
