// The factory library that the built plug-in carries, installed at start-up:
// vk_host processes, each on a data folder of its own, with nothing run
// before (no set-up, no vk_factory --install).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kLibrary(VK_FACTORY_DIR);

std::string bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, const std::string& data)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

// The library's preset files, relative to it.
std::vector<fs::path> presetFiles()
{
    std::vector<fs::path> files;
    for (const char* sub : {"Programs", "Patches"})
        for (const auto& e : fs::recursive_directory_iterator(kLibrary / sub))
            if (e.is_regular_file())
                files.push_back(fs::relative(e.path(), kLibrary));
    return files;
}

struct DataFolder {
    fs::path path;
    DataFolder()
    {
        char name[] = "/tmp/vk-factory-start-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            path = name;
    }
    ~DataFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path factory() const { return path / "Save" / "Factory"; }
};

// The command of one vk_host process on `data`: it renders its phrase into
// `out` (a WAV file) and saves its state; its output goes to `log`.
std::string hostCommand(const fs::path& data, const fs::path& out, const fs::path& log)
{
    return "VEKTARI_DATA_DIR='" + data.string() + "' " + VK_HOST_PATH + " --plugin " + VK_PLUGIN_PATH
           + " --seed 5 --tail 0.2 --out '" + out.string() + "' --state-out '" + out.string() + ".state' > '"
           + log.string() + "' 2>&1";
}

// Runs one vk_host process; answers its exit status.
int runHost(const fs::path& data, const fs::path& out, const fs::path& log)
{
    return std::system(hostCommand(data, out, log).c_str());
}

// The lines of a log about the factory library.
std::vector<std::string> factoryLines(const fs::path& log)
{
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Factory library", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The peak that vk_host reports for its render ("... peak left L right R"):
// the larger of the two.
double reportedPeak(const fs::path& log)
{
    std::ifstream in(log);
    double peak = -1.0;
    for (std::string line; std::getline(in, line);) {
        double left = 0.0, right = 0.0;
        if (const auto at = line.find(" peak left ");
            at != std::string::npos && std::sscanf(line.c_str() + at, " peak left %lf right %lf", &left, &right) == 2)
            peak = std::max(left, right);
    }
    return peak;
}

// Every preset file and the stamp of the library are in the factory folder,
// byte for byte; no other preset file is.
void expectWholeLibrary(const fs::path& factory)
{
    EXPECT_EQ(bytes(factory / "factory.version"), bytes(kLibrary / "factory.version"));
    size_t count = 0;
    for (const fs::path& f : presetFiles()) {
        EXPECT_EQ(bytes(factory / f), bytes(kLibrary / f)) << f;
        ++count;
    }
    size_t installed = 0;
    for (const auto& e : fs::recursive_directory_iterator(factory))
        installed += e.is_regular_file() && (e.path().extension() == ".vpr" || e.path().extension() == ".vmu");
    EXPECT_EQ(installed, count);
}

} // namespace

// Nothing run before: the first instance installs the library and starts on
// the first memory, "Stage Strings" (U_2001); the next one installs nothing.
TEST(FactoryStartUp, EmptyDataFolderGetsTheLibraryAndTheStartUpPatch)
{
    DataFolder data;
    ASSERT_EQ(runHost(data.path, data.path / "a.wav", data.path / "a.log"), 0);
    expectWholeLibrary(data.factory());
    EXPECT_EQ(bytes(data.path / "Save" / "prefered_preset_1.prefs"), bytes(kLibrary / "prefered_preset_1.prefs"));
    EXPECT_EQ(factoryLines(data.path / "a.log").size(), 1u);
    EXPECT_NE(bytes(data.path / "a.wav.state").find("U_2001"), std::string::npos) << "not on Stage Strings";
    EXPECT_GT(reportedPeak(data.path / "a.log"), 0.01);

    ASSERT_EQ(runHost(data.path, data.path / "b.wav", data.path / "b.log"), 0);
    EXPECT_TRUE(factoryLines(data.path / "b.log").empty());
}

// A folder that holds an older library, also one whose install was cut short
// (killed midway: some files new, some old, the old stamp still there, a
// temporary file of the replace function left): the next start installs the
// whole library, removes what it no longer has, writes the stamp, and leaves
// the user's presets and memories as they were.
TEST(FactoryStartUp, OlderOrUnfinishedLibraryIsCompleted)
{
    const std::vector<fs::path> files = presetFiles();
    ASSERT_GT(files.size(), 10u);
    const std::string olderStamp = "Vektari-QX2 factory library\nversion 0\ndigest 0123456789abcdef\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path& factory)> prepare;
    };
    const Case cases[] = {
        {"older library",
         [&](const fs::path& factory) {
             for (const fs::path& f : files)
                 write(factory / f, "older " + f.string());
             write(factory / "Programs" / "Bass" / "U_999999.vpr", "dropped from the library");
             write(factory / "factory.version", olderStamp);
         }},
        {"install cut short",
         [&](const fs::path& factory) {
             for (size_t i = 0; i < files.size(); ++i)
                 write(factory / files[i], i < files.size() / 2 ? bytes(kLibrary / files[i]) : "older");
             write(factory / "Patches" / ".U_2020.vmu.a1B2c3", "half a temporary file");
             write(factory / "factory.version", olderStamp);
         }},
        {"no stamp (installed before stamps)",
         [&](const fs::path& factory) {
             for (const fs::path& f : files)
                 write(factory / f, bytes(kLibrary / f));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder data;
        const fs::path user = data.path / "Save" / "User" / "Mine" / "U_1700000000000.vpr";
        const fs::path memories = data.path / "Save" / "prefered_preset_1.prefs";
        write(user, "the user's own");
        write(memories, "the user's memories");
        c.prepare(data.factory());
        ASSERT_EQ(runHost(data.path, data.path / "a.wav", data.path / "a.log"), 0);
        expectWholeLibrary(data.factory());
        EXPECT_FALSE(fs::exists(data.factory() / "Programs" / "Bass" / "U_999999.vpr"));
        EXPECT_EQ(bytes(user), "the user's own");
        EXPECT_EQ(bytes(memories), "the user's memories");
        EXPECT_GT(reportedPeak(data.path / "a.log"), 0.01);
    }
}

// A data folder the plug-in cannot write (the tests run as root, so not by
// permissions: a path through a regular file, or a file where the factory
// folder belongs): it logs one line and plays on, on the built-in default
// patch.
TEST(FactoryStartUp, UnwritableDataFolderLogsOneLineAndPlays)
{
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& root)> prepare; // answers the data folder
    };
    const Case cases[] = {
        {"a path through a regular file",
         [](const fs::path& root) {
             write(root / "file", "not a folder");
             return root / "file" / "data";
         }},
        {"a file where the factory folder belongs",
         [](const fs::path& root) {
             write(root / "data" / "Save" / "Factory", "not a folder");
             return root / "data";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder root;
        const fs::path data = c.prepare(root.path);
        ASSERT_EQ(runHost(data, root.path / "a.wav", root.path / "a.log"), 0);
        const std::vector<std::string> lines = factoryLines(root.path / "a.log");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("not installed"), std::string::npos) << lines[0];
        EXPECT_GT(reportedPeak(root.path / "a.log"), 0.01);
        EXPECT_EQ(bytes(root.path / "a.wav.state").find("U_2001"), std::string::npos);
    }
}

// The factory map at start-up: with the library on a fresh folder (one log
// line for both); beside a library that an earlier install left without
// one; never over a map the user rebuilt, nor again once it is there.
TEST(FactoryStartUp, TheFactoryMapComesWithTheLibraryAndNeverOverTheUsers)
{
    DataFolder data;
    const fs::path map = data.path / "Save" / "presetCache.dat";
    ASSERT_EQ(runHost(data.path, data.path / "a.wav", data.path / "a.log"), 0);
    EXPECT_EQ(bytes(map), bytes(kLibrary / "presetCache.dat"));
    ASSERT_EQ(factoryLines(data.path / "a.log").size(), 1u);
    EXPECT_NE(factoryLines(data.path / "a.log")[0].find("its Sound Map too"), std::string::npos);

    // The library from before the map: the map alone is installed.
    fs::remove(map);
    fs::remove(data.path / "Save" / "presetCache.factory");
    ASSERT_EQ(runHost(data.path, data.path / "b.wav", data.path / "b.log"), 0);
    EXPECT_EQ(bytes(map), bytes(kLibrary / "presetCache.dat"));
    const std::vector<std::string> b = factoryLines(data.path / "b.log");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("Factory library : Sound Map installed into", 0), 0u) << b[0];

    // There: nothing to say. Rebuilt by the user: kept, nothing said.
    ASSERT_EQ(runHost(data.path, data.path / "c.wav", data.path / "c.log"), 0);
    EXPECT_TRUE(factoryLines(data.path / "c.log").empty());
    write(map, "2001,9,1.000000e+00,2.000000e+00,0,0,Stage Strings,\n");
    ASSERT_EQ(runHost(data.path, data.path / "d.wav", data.path / "d.log"), 0);
    EXPECT_EQ(bytes(map), "2001,9,1.000000e+00,2.000000e+00,0,0,Stage Strings,\n");
    EXPECT_TRUE(factoryLines(data.path / "d.log").empty());
}

// Instances starting together on one empty folder: one installs, the others
// find the whole library (they wait for the install's lock, then read its
// stamp).
TEST(FactoryStartUp, InstancesStartingTogetherInstallOnce)
{
    constexpr int kProcesses = 4;
    DataFolder data;
    std::string together;
    for (int i = 0; i < kProcesses; ++i)
        together += hostCommand(data.path, data.path / ("p" + std::to_string(i) + ".wav"),
                                data.path / ("p" + std::to_string(i) + ".log"))
                    + " & ";
    ASSERT_EQ(std::system((together + "wait").c_str()), 0);
    int installs = 0;
    for (int i = 0; i < kProcesses; ++i) {
        const fs::path log = data.path / ("p" + std::to_string(i) + ".log");
        EXPECT_GT(reportedPeak(log), 0.01) << i;
        // One installs; the others find it installed and say nothing (a
        // "not installed" would mean one failed while another installed).
        for (const std::string& line : factoryLines(log)) {
            EXPECT_EQ(line.rfind("Factory library : installed into", 0), 0u) << line;
            ++installs;
        }
    }
    EXPECT_EQ(installs, 1);
    expectWholeLibrary(data.factory());
}
