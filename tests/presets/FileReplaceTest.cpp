#include "presets/FileReplace.h"
#include "tests/presets/TempFolder.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace vk::presets {
namespace {

using test::TempFolder;

TEST(FileReplace, CreatesMissingFoldersAndReplacesContents)
{
    TempFolder tmp;
    const juce::File target = tmp.child("a/b/c.vpr");
    ASSERT_TRUE(writeFileReplacing(target, "first", 5).wasOk());
    ASSERT_TRUE(writeFileReplacing(target, "second!", 7).wasOk());
    juce::MemoryBlock read;
    ASSERT_TRUE(readFileCapped(target, 100, read));
    EXPECT_EQ(read.toString(), "second!");
    // Nothing but the target is left behind.
    EXPECT_EQ(tmp.listAll(), juce::StringArray({"a", "a/b", "a/b/c.vpr"}));
}

// Instances starting together in a fresh data folder create the same folders
// at the same moment: every one of them must find its folder made (one that
// lost the race to create a parent used to fail with "cannot create").
VK_THREAD_TEST(FileReplace, FoldersMadeTogetherAreMadeForEveryone)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 40; ++round) {
        TempFolder tmp;
        const juce::File deep = tmp.child("Save/Factory/Programs/Bass");
        std::vector<int> ok(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] { ok[static_cast<size_t>(t)] = makeFolder(deep).wasOk() ? 1 : 0; });
        for (std::thread& t : threads)
            t.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(ok[static_cast<size_t>(t)], 1) << "round " << round << ", thread " << t;
        EXPECT_TRUE(deep.isDirectory());
    }
}

TEST(FileReplace, AFileWhereAFolderShouldBeIsReported)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.child("Save").replaceWithText("not a folder"));
    for (const char* path : {"Save", "Save/Factory", "Save/Factory/Patches"})
        EXPECT_TRUE(makeFolder(tmp.child(path)).failed()) << path;
    EXPECT_TRUE(writeFileReplacing(tmp.child("Save/Factory/x.vpr"), "data", 4).failed());
    EXPECT_EQ(tmp.child("Save").loadFileAsString(), "not a folder");
}

TEST(FileReplace, RefusesAFolderInTheWay)
{
    TempFolder tmp;
    tmp.child("x.vpr").createDirectory();
    const juce::Result r = writeFileReplacing(tmp.child("x.vpr"), "data", 4);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(tmp.child("x.vpr").isDirectory());
}

// Runs writeFileReplacing in a child process whose file-size limit is 4 KiB
// and returns the child's wait status. With SIGXFSZ ignored the write fails
// and the child exits 0 on a reported failure, 1 on a reported success;
// with the default action the child is killed in the middle of the write.
int writeInLimitedChild(const juce::File& target, bool ignoreSignal)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (ignoreSignal)
            std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::vector<char> big(64 * 1024, 'n');
        const juce::Result r = writeFileReplacing(target, big.data(), big.size());
        _exit(r.failed() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(FileReplace, AFailedOrKilledWriteKeepsTheOldFileAndLeavesNothing)
{
    for (const bool ignoreSignal : {true, false}) {
        SCOPED_TRACE(ignoreSignal ? "write fails" : "writer killed");
        TempFolder tmp;
        const juce::File target = tmp.child("Save/User/U_1.vpr");
        ASSERT_TRUE(writeFileReplacing(target, "old contents", 12).wasOk());

        const int status = writeInLimitedChild(target, ignoreSignal);
        if (ignoreSignal) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        juce::MemoryBlock read;
        ASSERT_TRUE(readFileCapped(target, 100, read));
        EXPECT_EQ(read.toString(), "old contents");
        // A killed writer may leave its hidden temporary file, never one with
        // the extension of a file a scan lists.
        for (const juce::String& name : tmp.listAll()) {
            if (name.startsWith("Save/User/.")) {
                EXPECT_FALSE(name.endsWith(".vpr") || name.endsWith(".vmu") || name.endsWith(".xml")) << name;
                EXPECT_FALSE(ignoreSignal) << "a failed write left " << name;
            }
        }
    }
}

TEST(FileReplace, ReadFileCappedRefusesLargerFiles)
{
    TempFolder tmp;
    const juce::File f = tmp.child("f");
    ASSERT_TRUE(writeFileReplacing(f, "12345", 5).wasOk());
    juce::MemoryBlock read;
    EXPECT_TRUE(readFileCapped(f, 5, read));
    EXPECT_FALSE(readFileCapped(f, 4, read));
    EXPECT_EQ(read.getSize(), 0u);
    EXPECT_FALSE(readFileCapped(tmp.child("missing"), 5, read));
}

// Opening a named pipe for reading waits for a writer (for ever, with none):
// only regular files are read, and opening never waits.
TEST(FileReplace, ReadFileCappedReadsOnlyRegularFiles)
{
    TempFolder tmp;
    const juce::File pipe = tmp.child("pipe.xml");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE(writeFileReplacing(tmp.child("file.xml"), "<a/>", 4).wasOk());
    ASSERT_EQ(::symlink(tmp.child("file.xml").getFullPathName().toRawUTF8(),
                        tmp.child("link.xml").getFullPathName().toRawUTF8()),
              0);
    juce::MemoryBlock read;
    EXPECT_FALSE(readFileCapped(pipe, 100, read));
    EXPECT_FALSE(readFileCapped(tmp.get(), 100, read));
    EXPECT_FALSE(readFileCapped(juce::File("/dev/zero"), 100, read));
    EXPECT_TRUE(readFileCapped(tmp.child("link.xml"), 100, read));
    EXPECT_EQ(read.toString(), "<a/>");
}

TEST(FileReplace, TemporaryNames)
{
    for (const char* name : {".U_1.vpr.Ab12Cd", ".Pads.xml.x9Y8z7", ".configurations.props.000000",
                             ".prefered_preset_1.prefs.aaaaaa", ".song.vxe.ZZZZZZ", ".U_2.VMU.a1b2c3"})
        EXPECT_TRUE(isReplaceTemporaryName(name)) << name;
    for (const char* name : {"U_1.vpr.Ab12Cd", ".U_1.vpr.Ab12C", ".U_1.vpr.Ab12Cd7", ".U_1.vpr.Ab-2Cd",
                             ".notes.txt.Ab12Cd", ".vimrc.backup", "..vpr.Ab12Cd", ".vpr.Ab12Cd", ".U_1.vpr"})
        EXPECT_FALSE(isReplaceTemporaryName(name)) << name;
}

// A writer killed between its temporary file and the rename leaves that
// file: the next write into the folder removes the stale ones of its own
// naming, and nothing else.
TEST(FileReplace, AWriteRemovesTheFoldersStaleTemporaries)
{
    TempFolder tmp;
    const auto make = [&](const char* name, int ageSeconds) {
        const juce::File f = tmp.child(name);
        ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(f.replaceWithText("left over"));
        const std::time_t t = std::time(nullptr) - ageSeconds;
        const timeval times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimes(f.getFullPathName().toRawUTF8(), times), 0);
    };
    const int stale = kStaleTemporaryAgeSeconds + 60;
    make(".U_1.vpr.Ab12Cd", stale);
    make(".Pads.xml.x9Y8z7", 10 * stale);
    make(".U_2.vpr.Qw3Er4", 30); // another process's save, still running
    make(".notes.txt.Ab12Cd", stale); // not of our naming
    make("U_3.vpr.Ab12Cd", stale); // not hidden
    make("sub/.U_4.vpr.Zx9Cv8", stale); // another folder
    ASSERT_TRUE(writeFileReplacing(tmp.child("U_9.vpr"), "new", 3).wasOk());
    EXPECT_EQ(tmp.listAll(), juce::StringArray({".U_2.vpr.Qw3Er4", ".notes.txt.Ab12Cd", "U_3.vpr.Ab12Cd", "U_9.vpr",
                                                "sub", "sub/.U_4.vpr.Zx9Cv8"}));
}

} // namespace
} // namespace vk::presets
