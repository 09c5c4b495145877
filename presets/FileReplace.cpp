#include "FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk::presets {
namespace {

juce::Result failure(const juce::String& what, const juce::File& target, int err)
{
    return juce::Result::fail(what + " \"" + target.getFullPathName() + "\": " + juce::String(std::strerror(err)));
}

} // namespace

juce::Result writeFileReplacing(const juce::File& target, const void* data, size_t size)
{
    if (target.getFileName().isEmpty())
        return juce::Result::fail("no file name");
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory()) {
        const juce::Result made = folder.createDirectory();
        if (made.failed())
            return juce::Result::fail("cannot create folder \"" + folder.getFullPathName() + "\": " + made.getErrorMessage());
    }
    if (target.isDirectory())
        return juce::Result::fail("a folder is in the way: \"" + target.getFullPathName() + "\"");

    std::string tmpl = folder.getChildFile("." + target.getFileName() + ".").getFullPathName().toStdString() + "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return failure("cannot create a temporary file beside", target, errno);

    auto bail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return failure(what, target, err);
    };

    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return bail("cannot write", errno);
        }
        if (n == 0)
            return bail("cannot write", EIO);
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0)
        return bail("cannot set permissions of", errno);
    if (::fsync(fd) != 0)
        return bail("cannot flush", errno);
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
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return juce::Result::ok();
}

bool readFileCapped(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    // Non-blocking: opening a named pipe with no writer, or some devices,
    // would otherwise wait; what was opened is then checked on the descriptor
    // itself, so a swap of the entry meanwhile changes nothing.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0
        || static_cast<juce::uint64>(st.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    const auto total = static_cast<size_t>(st.st_size);
    out.setSize(total);
    size_t done = 0;
    bool ok = true;
    while (done < total) {
        const ssize_t n = ::read(fd, static_cast<char*>(out.getData()) + done, total - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false; // an error, or the file shrank while read
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok)
        out.reset();
    return ok;
}

} // namespace vk::presets
