#include "presets/FolderLock.h"

#include "presets/FileReplace.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk::presets {
namespace {

constexpr int kLockTries = 1000; // of 10 ms each
constexpr int kLockTryMs = 10;

} // namespace

FolderLock::FolderLock(const juce::File& folder, const char* lockFileName)
{
    if (makeFolder(folder).failed()) {
        error_ = "cannot create " + folder.getFullPathName().toStdString();
        return;
    }
    const juce::File file = folder.getChildFile(lockFileName);
    // Never follows a link and never waits on opening (a named pipe in its
    // place is refused below).
    fd_ = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "cannot open " + file.getFullPathName().toStdString() + ": " + std::strerror(errno);
        release();
        return;
    }
    for (int i = 0; i < kLockTries; ++i) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return; // no locks here: go on without
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockTryMs));
    }
}

void FolderLock::release()
{
    if (fd_ >= 0) {
        if (locked_)
            ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
    locked_ = false;
}

} // namespace vk::presets
