// The include checker on a tiny tree of its own: a table of three rows, a
// few files, and one wrong include planted at a time; the checker must name
// the file and the line of each fault and pass the clean tree.
#include "tools/layers/LayerCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vk::layers;

namespace {

const std::string kTable = "# Architecture\n"
                           "\n"
                           "## Layers and what may include what\n"
                           "\n"
                           "| folder | what | may include |\n"
                           "|---|---|---|\n"
                           "| `core/` | the core | the standard library |\n"
                           "| `ui/` | the views, \\| a pipe in a cell | `core/Public.h`, JUCE |\n"
                           "| `ui/panels/` | the panels | `ui/`, `core/`, JUCE |\n"
                           "| `tests/` | tests | anything |\n"
                           "\n"
                           "Text below the table.\n";

// The clean tree: every include allowed and named from the root.
const std::map<std::string, std::string> kCleanTree = {
    {"core/Public.h", "#pragma once\n#include <vector>\n"},
    {"core/Private.h", "#pragma once\n"},
    {"core/dsp/Helpers.h", "#pragma once\n"},
    {"core/Impl.cpp", "#include \"core/Public.h\"\n#include \"core/Private.h\"\n"},
    {"ui/View.cpp", "#include \"core/Public.h\"\n#include <juce_core/juce_core.h>\n#include \"ui/View.h\"\n"},
    {"ui/View.h", "#pragma once\n"},
    {"ui/panels/Panel.cpp", "#include \"ui/View.h\"\n#include \"core/Private.h\"\n"},
    {"tests/CoreTest.cpp", "#include \"ui/panels/Panel.cpp\"\n#include <gtest/gtest.h>\n"},
};

// Writes a map of files to a temporary directory, runs the checker on it and deletes it at the end
// of its scope. A test can plant a fault without touching the real repository or another test's
// tree.
class FixtureTree {
public:
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for the trees of one process.
    explicit FixtureTree(const std::map<std::string, std::string>& files)
        : root(fs::temp_directory_path()
               / ("vk_layer_check_" + std::to_string(getpid()) + "_" + std::to_string(++count)))
    {
        // A run that was killed may have left a directory of the same name, and its files would be
        // counted and checked with the new ones.
        fs::remove_all(root);
        for (const auto& [path, text] : files)
            write(path, text);
    }
    ~FixtureTree() { fs::remove_all(root); }

    // Writing to a path that exists replaces the whole file, so a planted text removes the clean
    // includes, and line numbers in the expected messages count from the planted text.
    void write(const std::string& path, const std::string& text) const
    {
        fs::create_directories((root / path).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before a check reads it.
        std::ofstream(root / path) << text;
    }

    // Runs the checker as most tests need it, with all three top folders scanned and Generated.h
    // named as a generated header. Tests that need other folders fill in their own options.
    CheckReport check(const std::string& table = kTable, const std::vector<PendingEdge>& pending = {}) const
    {
        CheckOptions options;
        options.root = root;
        options.scanned = {"core/", "ui/", "tests/"};
        options.generated = {"Generated.h"};
        const auto layers = readLayerTable(table);
        // The message after << is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(layers.errors.empty()) << layers.errors.front();
        return checkTree(options, layers, pending);
    }

    const fs::path root;

private:
    static inline int count = 0;
};

// Each line ends in a newline, so comparing the result with one expected message plus "\n" also
// proves that there is no second failure.
std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& line : lines)
        s += line + "\n";
    return s;
}

} // namespace

TEST(LayerCheck, ReadsTheRowsOfTheTableAndPassesTheCleanTree)
{
    const auto table = readLayerTable(kTable);
    // These two assertions stop the test before the indexing below could run past the end of the
    // rules.
    ASSERT_TRUE(table.errors.empty());
    ASSERT_EQ(table.rules.size(), 4u);
    EXPECT_EQ(table.rules[1].folders, std::vector<std::string>{"ui/"});
    // JUCE in the cell becomes a flag and does not appear among the allowed paths, just as
    // "anything" does in the last row.
    EXPECT_EQ(table.rules[1].allowed, std::vector<std::string>{"core/Public.h"});
    EXPECT_TRUE(table.rules[1].juce);
    EXPECT_FALSE(table.rules[0].juce);
    EXPECT_TRUE(table.rules[3].anything);

    const FixtureTree tree(kCleanTree);
    const auto report = tree.check();
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
    // The includes are counted over the whole tree: one in Public.h, two in Impl.cpp, three in
    // View.cpp, two in Panel.cpp and two in CoreTest.cpp. System headers such as <vector> count
    // too. A change to kCleanTree has to change these numbers.
    EXPECT_EQ(report.files, 8);
    EXPECT_EQ(report.includes, 10);
}

// Each case plants one line into the clean tree; the checker must fail on
// that file and line, saying why.
TEST(LayerCheck, NamesTheFileAndLineOfEachPlantedFault)
{
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* expected;
    };
    // Some of these includes point at files that exist and that the row allows, and fail for their
    // spelling alone. From ui/panels/, "../View.h" would reach ui/View.h, which the `ui/panels/`
    // row permits.
    const Case cases[] = {
        {"a file the row does not list", "ui/View.cpp", "#include \"core/Public.h\"\n#include \"core/Private.h\"\n",
         "ui/View.cpp:2: includes \"core/Private.h\", which the row `ui/` of the layer table does not allow"},
        {"a lower layer including a higher one", "core/Impl.cpp", "// the core\n\n#include \"ui/View.h\"\n",
         "core/Impl.cpp:3: includes \"ui/View.h\", which the row `core/` of the layer table does not allow"},
        {"the framework where the row does not allow it", "core/Impl.cpp", "#include <juce_core/juce_core.h>\n",
         "core/Impl.cpp:1: includes <juce_core/juce_core.h>, which the row `core/` of the layer table does not "
         "allow"},
        {"a bare name", "core/Impl.cpp", "#include \"Private.h\"\n",
         "core/Impl.cpp:1: \"Private.h\" does not name its file by its path from the repository root"},
        {"a path from the including folder", "ui/panels/Panel.cpp", "#include \"../View.h\"\n",
         "ui/panels/Panel.cpp:1: \"../View.h\" does not name its file by its path from the repository root"},
        {"a file that is not there", "ui/View.cpp", "#include \"core/Gone.h\"\n",
         "ui/View.cpp:1: \"core/Gone.h\" does not name its file by its path from the repository root"},
        {"a file of the tree in angle brackets", "core/Impl.cpp", "#include <vector>\n#include <ui/View.h>\n",
         "core/Impl.cpp:2: includes <ui/View.h>, which the row `core/` of the layer table does not allow"},
        // The root is the only folder of the tree on the include path: a
        // name that reads as a file of the tree only from another folder
        // fails, even where the row allows that file (the includer's own
        // folders are named first); one that reads as nothing of the tree
        // is left alone.
        {"a path from a top folder", "ui/View.cpp", "#include <dsp/Helpers.h>\n",
         "ui/View.cpp:1: <dsp/Helpers.h> reads as core/dsp/Helpers.h from core/, not from the repository root"},
        {"a name from a folder above the includer", "ui/panels/Panel.cpp", "#include <View.h>\n",
         "ui/panels/Panel.cpp:1: <View.h> reads as ui/View.h from ui/, not from the repository root"},
        {"a name from the includer's own folder", "core/Impl.cpp", "#include <X11/Public.h>\n#include <Public.h>\n",
         "core/Impl.cpp:2: <Public.h> reads as core/Public.h from core/, not from the repository root"},
        {"a path up from a folder", "ui/panels/Panel.cpp", "#include <../core/Private.h>\n",
         "ui/panels/Panel.cpp:1: <../core/Private.h> reads as core/Private.h from ui/, not from the repository "
         "root"},
        {"a path up from the root", "core/Impl.cpp", "#include <../ui/View.h>\n",
         "core/Impl.cpp:1: <../ui/View.h> reads as ui/View.h from core/, not from the repository root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps one planted fault from showing up in the next.
        FixtureTree tree(kCleanTree);
        tree.write(c.file, c.text);
        const auto report = tree.check();
        // The whole report is compared, so the harmless lines planted beside a fault, such as the
        // allowed core/Public.h or <X11/Public.h>, are shown to pass as well.
        EXPECT_EQ(joined(report.failures), std::string(c.expected) + "\n");
    }
}

// In angle brackets, a file of the tree is held to the table as in quotes:
// allowed where its row allows it, pending where the list says so.
TEST(LayerCheck, AFileOfTheTreeInAngleBracketsIsHeldToTheTable)
{
    FixtureTree tree(kCleanTree);
    tree.write("ui/View.cpp", "#include <core/Public.h>\n#include <ui/View.h>\n");
    tree.write("core/Impl.cpp", "#include <ui/View.h>\n");
    std::vector<std::string> errors;
    // The pending entry holds the bare path, so it matches an include in quotes or in angle
    // brackets; the report repeats the include as it was written.
    const auto report = tree.check(kTable, readPendingEdges("core/Impl.cpp -> ui/View.h\n", errors));
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
    EXPECT_EQ(joined(report.pending), "core/Impl.cpp:1: <ui/View.h> (pending)\n");
}

TEST(LayerCheck, AnIncludeThatReadsAsAFileBesideTheIncluderFails)
{
    FixtureTree tree(kCleanTree);
    tree.write("ui/core/Public.h", "#pragma once\n");
    const auto report = tree.check();
    EXPECT_EQ(joined(report.failures),
              "ui/View.cpp:1: \"core/Public.h\" reads as ui/core/Public.h, not as core/Public.h\n");
}

TEST(LayerCheck, AFileInNoRowFails)
{
    FixtureTree tree(kCleanTree);
    tree.write("stray/Stray.h", "#pragma once\n");
    // The options are built here because FixtureTree::check does not scan stray/. The planted
    // header has no includes, so the failure concerns the file itself and its message has no line
    // number.
    CheckOptions options;
    options.root = tree.root;
    options.scanned = {"core/", "stray/"};
    const auto report = checkTree(options, readLayerTable(kTable), {});
    EXPECT_EQ(joined(report.failures), "stray/Stray.h: no row of the layer table holds this file\n");
}

TEST(LayerCheck, GeneratedHeadersAreLeftAlone)
{
    FixtureTree tree(kCleanTree);
    // Generated.h is a bare name with no file in the tree, which would fail as "Private.h" does
    // above if the options did not list it.
    tree.write("core/Impl.cpp", "#include \"Generated.h\"\n#include \"core/Public.h\"\n");
    const auto report = tree.check();
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
}

TEST(LayerCheck, PendingEdgesAreReportedWhileThereAndFailOnceGone)
{
    FixtureTree tree(kCleanTree);
    tree.write("core/Impl.cpp", "#include \"ui/View.h\"\n");
    std::vector<std::string> errors;
    // The comment line, the empty line and the remark after the edge must all be skipped, leaving
    // one edge and no error.
    const auto pending = readPendingEdges("# being removed\n\ncore/Impl.cpp -> ui/View.h  # the seam\n", errors);
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(pending.size(), 1u);

    auto report = tree.check(kTable, pending);
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
    EXPECT_EQ(joined(report.pending), "core/Impl.cpp:1: \"ui/View.h\" (pending)\n");

    // The edge removed: the list must be emptied.
    tree.write("core/Impl.cpp", "#include \"core/Public.h\"\n");
    // The same list is used again on purpose: an entry that no include matches any more is a
    // failure, so the list cannot keep exceptions that are no longer needed.
    report = tree.check(kTable, pending);
    EXPECT_EQ(joined(report.failures),
              "core/Impl.cpp: the pending edge to \"ui/View.h\" is gone: take it off the pending list\n");

    // Without the arrow the line is not an edge. Errors are appended to the vector, which was
    // asserted empty above, so the one counted here comes from this line.
    readPendingEdges("core/Impl.cpp ui/View.h\n", errors);
    EXPECT_EQ(errors.size(), 1u);
}

// A cell keeps to the rule: prose in it, a first column that is not a
// folder, or a listed path that names nothing is an error.
TEST(LayerCheck, ACellThatIsNotARuleIsAnError)
{
    std::string prose = kTable;
    // The count 21 is the length of the text being replaced, `core/Public.h` with its backticks
    // (15) plus ", JUCE" (6). If kTable no longer held that text, find would return npos and
    // replace would throw, so the test cannot pass by changing nothing.
    prose.replace(prose.find("`core/Public.h`, JUCE"), 21, "`core/Public.h` (its types only), JUCE");
    const auto table = readLayerTable(prose);
    ASSERT_EQ(table.errors.size(), 1u);
    // The message quotes only the part before the comma, since the entries of a cell are judged
    // one by one and JUCE is still a valid one.
    EXPECT_NE(table.errors[0].find("layer table, line 8: \"`core/Public.h` (its types only)\" is not a rule"),
              std::string::npos)
        << table.errors[0];

    std::string notFolder = kTable;
    notFolder.replace(notFolder.find("`core/` | the core"), 6, "`core`");
    EXPECT_EQ(readLayerTable(notFolder).errors.size(), 1u);

    // A text without the table is an error in itself; an empty set of rules would otherwise look
    // like a table that was read.
    EXPECT_EQ(readLayerTable("# no table here\n").errors.size(), 1u);

    std::string stale = kTable;
    // Only the 15 characters of the path are replaced, so ", JUCE" stays. The cell is still well
    // formed, and the fault shows only when checkTree looks the path up in the tree.
    stale.replace(stale.find("`core/Public.h`, JUCE"), 15, "`core/Moved.h`");
    const FixtureTree tree(kCleanTree);
    CheckOptions options;
    options.root = tree.root;
    // Leaving out ui/ keeps the report to one failure: View.cpp still includes core/Public.h,
    // which the changed row no longer allows. The paths of the `ui/` row are looked up even though
    // its folder is not scanned.
    options.scanned = {"core/"};
    const auto report = checkTree(options, readLayerTable(stale), {});
    EXPECT_EQ(joined(report.failures), "layer table, line 8: `core/Moved.h` names nothing in the tree\n");
}
