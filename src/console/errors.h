// Error stops of the program: every failure ends the run with one of these numbers.
#pragma once

#include <string>

namespace dalven {

// Thrown by pure code (number parsing, the bank cursor, the score log) to stop the run with an
// error report. The run driver catches it and hands it to Console::stopWithError.
struct ErrorStop {
    int number;
};

enum ErrorNumber {
    kSyntaxError = 2,
    kOutOfData = 4,
    kIllegalFunctionCall = 5,
    kOverflow = 6,
    kTypeMismatch = 13,
    kDeviceFault = 25,
    kBadFileNameOrNumber = 52,
    kFileNotFound = 53,
    kDeviceIoError = 57,
    kDiskFull = 61,
    kInputPastEndOfFile = 62,
    kBadFileName = 64,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kDiskMediaError = 72,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
};

// The message of an error number; "Unprintable error" for a number without one.
std::string errorMessage(int number);

}  // namespace dalven
