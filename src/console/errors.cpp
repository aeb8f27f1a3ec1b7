/*
 * Maps an error number to the text that Console::stopWithError writes before the program ends.
 */
#include "console/errors.h"

namespace dalven {

// Takes a plain int, as ErrorStop carries one, so numbers outside ErrorNumber can arrive: 3 gives
// the default text. A new ErrorNumber needs its own case here, or it too is reported as
// unprintable.
std::string errorMessage(int number) {
    switch (number) {
    case kSyntaxError: return "Syntax error";
    case kOutOfData: return "Out of DATA";
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kTypeMismatch: return "Type mismatch";
    case kDeviceFault: return "Device fault";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEndOfFile: return "Input past end of file";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    default: return "Unprintable error";
    }
}

}  // namespace dalven
