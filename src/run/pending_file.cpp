/*
 * Remembers the path of one unfinished file in static memory, so that either a scope guard or a
 * signal handler can unlink it.
 */
#include "run/pending_file.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace dalven {

namespace {
// Read by the fatal-signal handlers, so plain memory and a flag only.
char gPendingFile[4096] = {};
volatile std::sig_atomic_t gHasPendingFile = 0;
}  // namespace

void setPendingFile(const char* path) {
    // The flag goes down before the buffer changes and up after it, so that a handler running in
    // mid-copy finds no file pending.
    gHasPendingFile = 0;
    if (!path || std::strlen(path) >= sizeof gPendingFile) return;
    std::strcpy(gPendingFile, path);
    gHasPendingFile = 1;
}

void removePendingFile() {
    if (gHasPendingFile) unlink(gPendingFile);
}

// Keeps the pointer, not a copy, so the caller's string must outlive the guard.
TempFileGuard::TempFileGuard(const char* path) : path_(path) { setPendingFile(path); }

TempFileGuard::~TempFileGuard() {
    if (!path_) return;
    unlink(path_);
    setPendingFile(nullptr);
}

void TempFileGuard::release() {
    path_ = nullptr;
    setPendingFile(nullptr);
}

}  // namespace dalven
