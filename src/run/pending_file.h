// What the signal handlers clean up besides the terminal.
#pragma once

namespace dalven {

// A file being written that a fatal signal should not leave behind; nullptr for none.
void setPendingFile(const char* path);

// Removes the pending file, if any; safe to call from a signal handler.
void removePendingFile();

// Removes its temporary file unless the write finished and released it.
class TempFileGuard {
public:
    explicit TempFileGuard(const char* path);
    ~TempFileGuard();
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release();

private:
    const char* path_;
};

}  // namespace dalven
