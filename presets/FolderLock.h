#pragma once
// Turns that writers in this and other processes take on a folder: an
// exclusive flock(2) on a lock file in the folder, held while the object
// lives (and let go by the system when a holder dies).
//
// The folder is made when missing; the lock file is created when missing and
// opened without following a link and without waiting (anything but a
// regular file in its place is refused). Taking the lock waits for about ten
// seconds at most, then goes on without it, as it does where the file system
// has no locks: writers that replace every file whole still leave whole
// files when they overlap.
#include <juce_core/juce_core.h>

#include <string>

namespace vk::presets {

class FolderLock {
public:
    FolderLock(const juce::File& folder, const char* lockFileName);
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Empty when the folder could hold the lock file (locked or not).
    const std::string& error() const { return error_; }

private:
    void release();

    int fd_ = -1;
    bool locked_ = false;
    std::string error_;
};

} // namespace vk::presets
