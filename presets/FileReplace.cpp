/*
 * Writes files by way of a temporary file and a rename, and reads regular files up to a size
 * limit. A write makes the folder, sweeps old leftovers there, fills and flushes the temporary
 * file, then renames it over the target; that order keeps the old contents in place until the new
 * ones are complete. The sweep finds leftovers by name alone, so the name pattern built for the
 * write and the one tested must stay in step. Both readers share one open step and one read loop,
 * which takes over the descriptor and closes it.
 */
#include "presets/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vk::presets {
namespace {

juce::Result failure(const juce::String& what, const juce::File& target, int err)
{
    return juce::Result::fail(what + " \"" + target.getFullPathName() + "\": " + juce::String(std::strerror(err)));
}

// The extensions of the files written through writeFileReplacing.
constexpr const char* kReplacedExtensions[] = {".vpr", ".vmu", ".xml", ".props", ".prefs", ".vxe"};
constexpr int kTemporarySuffix = 6; // mkstemp's XXXXXX

bool isAsciiAlphanumeric(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes the folder's stale temporary files, at most once per
// kStaleTemporaryAgeSeconds for one folder in this process.
void removeStaleTemporaries(const juce::File& folder)
{
    static std::mutex lock;
    static std::map<std::string, std::chrono::steady_clock::time_point> lastSweep;
    const std::string path = folder.getFullPathName().toStdString();
    const auto now = std::chrono::steady_clock::now();
    {
        // The lock guards only the map; the sweep itself runs outside it. The time is noted before
        // the sweep, so a second thread arriving meanwhile returns at once.
        const std::lock_guard<std::mutex> guard(lock);
        const auto it = lastSweep.find(path);
        if (it != lastSweep.end() && now - it->second < std::chrono::seconds(kStaleTemporaryAgeSeconds))
            return;
        lastSweep[path] = now;
    }
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR* entries = ::fdopendir(dir);
    // The stream owns the descriptor only on success, so here it must be closed by hand.
    if (entries == nullptr) {
        ::close(dir);
        return;
    }
    // Wall-clock time, because it is compared with file modification times; the steady clock above
    // only spaces the sweeps.
    const std::time_t oldest = std::time(nullptr) - kStaleTemporaryAgeSeconds;
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(entries)) {
        if (!isReplaceTemporaryName(juce::String::fromUTF8(e->d_name)))
            continue;
        // A symbolic link is examined as itself, not followed, and so fails the regular-file test
        // below.
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == me && st.st_mtime < oldest)
            ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(entries); // closes dir too
}

} // namespace

bool isReplaceTemporaryName(const juce::String& name)
{
    const int length = name.length();
    // For ".a.vpr.Ab12Cd" the length is 13, the second dot is looked for at index 6, and the
    // target between the dots is "a.vpr".
    if (length < 1 + 2 + 1 + kTemporarySuffix || name[0] != '.' || name[length - kTemporarySuffix - 1] != '.')
        return false;
    for (int i = length - kTemporarySuffix; i < length; ++i)
        if (!isAsciiAlphanumeric(name[i]))
            return false;
    const juce::String target = name.substring(1, length - kTemporarySuffix - 1);
    // A file type missing from the list never has its leftovers swept. The target must be longer
    // than the extension, so a bare ".vpr" does not count.
    for (const char* extension : kReplacedExtensions)
        if (target.length() > static_cast<int>(std::strlen(extension)) && target.endsWithIgnoreCase(extension))
            return true;
    return false;
}

juce::Result makeFolder(const juce::File& folder)
{
    // Each failed attempt that another creator raced finds at least one more
    // level in place, so a path's depth bounds the attempts.
    juce::Result made = juce::Result::ok();
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (folder.isDirectory())
            return juce::Result::ok();
        made = folder.createDirectory();
        if (made.wasOk() || folder.isDirectory())
            return juce::Result::ok();
        if (folder.exists() && !folder.isDirectory())
            break; // a file in the folder's place
    }
    return made;
}

juce::Result writeFileReplacing(const juce::File& target, const void* data, size_t size)
{
    if (target.getFileName().isEmpty())
        return juce::Result::fail("no file name");
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory()) {
        const juce::Result made = makeFolder(folder);
        if (made.failed())
            return juce::Result::fail("cannot create folder \"" + folder.getFullPathName()
                                      + "\": " + made.getErrorMessage());
    }
    if (target.isDirectory())
        return juce::Result::fail("a folder is in the way: \"" + target.getFullPathName() + "\"");
    removeStaleTemporaries(folder);

    // Being in the target's folder keeps the rename within one directory. mkstemp overwrites the X
    // characters in this buffer, so afterwards tmpl holds the real name for unlink and rename.
    std::string tmpl = folder.getChildFile("." + target.getFileName() + ".").getFullPathName().toStdString() + "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return failure("cannot create a temporary file beside", target, errno);

    // The error number comes in by value because close and unlink may change errno before the
    // message is built.
    auto bail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return failure(what, target, err);
    };

    const char* p = static_cast<const char*>(data);
    size_t left = size;
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the other
    // 6. With size 0 the loop is skipped and the target becomes an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return bail("cannot write", errno);
        }
        // A zero result sets no errno and would repeat forever, so it is reported as an I/O error.
        if (n == 0)
            return bail("cannot write", EIO);
        p += n;
        left -= static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner alone. The replaced file ends up with these
    // permissions whatever the old one had.
    if (::fchmod(fd, 0644) != 0)
        return bail("cannot set permissions of", errno);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd) != 0)
        return bail("cannot flush", errno);
    // Not sent through bail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return failure("cannot close", target, err);
    }
    if (::rename(tmpl.c_str(), target.getFullPathName().toRawUTF8()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return failure("cannot replace", target, err);
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    // A failure here is not reported, since the target has already been replaced.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return juce::Result::ok();
}

namespace {

// Opens a regular file for reading without ever blocking (opening a named
// pipe with no writer, or some devices, would otherwise wait; what was
// opened is then checked on the descriptor itself, so a swap of the entry
// meanwhile changes nothing). -1 when that fails.
int openRegularFile(const juce::File& file, uint64_t& size)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// Reads the first `total` bytes and closes the descriptor.
bool readAndClose(int fd, size_t total, juce::MemoryBlock& out)
{
    out.setSize(total);
    size_t done = 0;
    bool ok = true;
    while (done < total) {
        const ssize_t n = ::read(fd, static_cast<char*>(out.getData()) + done, total - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end came before the size measured at opening.
        if (n <= 0) {
            ok = false; // an error, or the file shrank while read
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // A failed read leaves the block empty, never partly filled.
    if (!ok)
        out.reset();
    return ok;
}

} // namespace

bool readFileCapped(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    uint64_t size = 0;
    const int fd = openRegularFile(file, size);
    if (fd < 0)
        return false;
    // The size comes from the opened descriptor and fixes how much is read, so bytes appended
    // later are left out.
    if (size > maxBytes) {
        ::close(fd);
        return false;
    }
    return readAndClose(fd, static_cast<size_t>(size), out);
}

bool readFileHead(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, uint64_t& fileSize)
{
    out.reset();
    fileSize = 0;
    const int fd = openRegularFile(file, fileSize);
    if (fd < 0)
        return false;
    // With a limit of 4096, a file of 10000 bytes gives 4096 bytes in out and 10000 in fileSize.
    return readAndClose(fd, static_cast<size_t>(std::min<uint64_t>(fileSize, maxBytes)), out);
}

} // namespace vk::presets
