/*
 * Turns the layer table and the pending list into data, then walks the scanned folders and holds
 * the includes found there to the table. readLayerTable and readPendingEdges do the parsing;
 * checkTree hands their results to a Checker, whose run() gathers the tree's folders and files
 * before it reads the first source, because the lookup for angle-bracket names needs the complete
 * sets. From checkFile an include goes to checkQuoted or checkAngled, and a name that is a file of
 * the tree ends in checkAllowed. Faults gather as text in one report. Matched rows are held as
 * pointers into the table, so its rules must not change during a run.
 */
#include "tools/layers/LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace vk::layers {
namespace {

// Compared with a whole trimmed line, so the heading in the document must keep exactly this
// wording.
constexpr std::string_view kHeading = "## Layers and what may include what";

// Drops '\r' as well, so that a line with a CRLF ending compares equal to the same line without
// one.
std::string trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// substr cuts the count to what is there, so a string shorter than the prefix compares unequal. An
// empty prefix matches every string.
bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// A table line's cells; "\|" is a pipe inside a cell.
std::vector<std::string> splitCells(std::string_view line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    // The text after the last pipe has no pipe of its own to close it.
    cells.push_back(trim(cell));
    // The leading and trailing pipes leave an empty cell at each end.
    if (!cells.empty() && cells.front().empty())
        cells.erase(cells.begin());
    // Just one empty cell goes at each end: "| a | |" splits into "", "a", "", "" and keeps "a",
    // "", so an empty last column still reaches readRow.
    if (!cells.empty() && cells.back().empty())
        cells.pop_back();
    return cells;
}

// The items of a cell, split at commas outside backticks.
std::vector<std::string> splitItems(std::string_view cell)
{
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    for (char c : cell) {
        // The backtick stays in the item, since codeSpan looks for it: "`a,b`, JUCE" gives "`a,b`"
        // and "JUCE".
        if (c == '`')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            items.push_back(trim(item));
            item.clear();
        } else {
            item += c;
        }
    }
    // Pushed even when empty, so an empty cell yields one empty item, which readRow reports as an
    // error.
    items.push_back(trim(item));
    return items;
}

// "`x`" -> "x"; anything else -> "".
std::string codeSpan(std::string_view item)
{
    // Three characters are the least that can hold something between two backticks.
    if (item.size() < 3 || item.front() != '`' || item.back() != '`')
        return {};
    const auto inner = item.substr(1, item.size() - 2);
    // A backtick inside means more than one span: "`a/` and `b/`" starts and ends with one, yet is
    // no single path.
    return inner.find('`') == std::string_view::npos ? std::string(inner) : std::string();
}

std::string lineNote(int line)
{
    return "layer table, line " + std::to_string(line);
}

// Takes folders from the first cell and rules from the last; columns between them are ignored. A
// bad item is reported and the others of the row still count.
void readRow(const std::vector<std::string>& cells, int line, LayerTable& table)
{
    LayerRule rule;
    rule.line = line;
    for (const auto& item : splitItems(cells.front())) {
        const auto folder = codeSpan(item);
        // The closing slash is what keeps prefix matching to whole folders: "engine/core/" does
        // not match "engine/core2/A.h", as "engine/core" would.
        if (folder.empty() || folder.back() != '/') {
            table.errors.push_back(lineNote(line) + ": \"" + item + "\" in the first column is not a folder");
            continue;
        }
        rule.folders.push_back(folder);
    }
    // Paths are taken as written here, and run() checks that they exist. "the standard library"
    // sets no flag, because checkAngled does not refuse headers it has no rule for.
    for (const auto& item : splitItems(cells.back())) {
        if (const auto path = codeSpan(item); !path.empty())
            rule.allowed.push_back(path);
        else if (item == "anything")
            rule.anything = true;
        else if (item == "JUCE")
            rule.juce = true;
        else if (item == "Eigen")
            rule.eigen = true;
        else if (item != "the standard library")
            table.errors.push_back(lineNote(line) + ": \"" + item + "\" is not a rule (a path in backticks, "
                                   + "\"the standard library\", \"JUCE\", \"Eigen\" or \"anything\")");
    }
    // A row left without folders could not match any file, so it is dropped; its errors are
    // already recorded.
    if (!rule.folders.empty())
        table.rules.push_back(std::move(rule));
}

// The result of rowOf. A null rule means that no row holds the path.
struct Row {
    const LayerRule* rule = nullptr;
    std::string folder; // the folder that matched
};

// Picks the longest matching folder over all rows: with "engine/" and "engine/core/" in the table,
// "engine/core/Fixed.h" goes to the second, 12 characters against 7. On equal length the earlier
// row stays.
Row rowOf(const LayerTable& table, std::string_view path)
{
    Row row;
    for (const auto& rule : table.rules)
        for (const auto& folder : rule.folders)
            if (startsWith(path, folder) && folder.size() > row.folder.size())
                row = {&rule, folder};
    return row;
}

// An entry ending in '/' covers all below it, any other entry one exact file. back() needs a
// non-empty entry, which readRow ensures.
bool allows(const LayerRule& rule, std::string_view target)
{
    return std::any_of(rule.allowed.begin(), rule.allowed.end(), [&](const std::string& entry) {
        return entry.back() == '/' ? startsWith(target, entry) : target == entry;
    });
}

// Decides which files are read for includes; run() records the others as files of the tree too, so
// an include can still name them.
bool isSource(const std::filesystem::path& p)
{
    static const std::set<std::string> extensions{".h", ".hpp", ".cpp", ".cc", ".c", ".inl", ".ipp"};
    return extensions.count(p.extension().string()) > 0;
}

// Works on the text of the paths alone and gives forward slashes on every platform, the form the
// table and the pending list are compared in.
std::string fromRoot(const std::filesystem::path& root, const std::filesystem::path& p)
{
    return p.lexically_relative(root).generic_string();
}

// The error_code overload makes a missing path plain false where the other overload could throw.
bool isFile(const std::filesystem::path& p)
{
    std::error_code error;
    return std::filesystem::is_regular_file(p, error);
}

// The state of one check. It keeps references to the caller's options, table and pending list,
// which must outlive it.
struct Checker {
    const CheckOptions& options;
    const LayerTable& table;
    const std::vector<PendingEdge>& pending;
    // Runs parallel to pending, index for index; run() sizes it before any file is checked.
    std::vector<bool> pendingSeen;
    CheckReport report;
    // The scanned folders and their files, by their paths from the root;
    // the files' names alone, to pass over most names at once.
    std::set<std::string> folders, treeFiles, fileNames;

    void fail(const std::string& where, const std::string& what) { report.failures.push_back(where + ": " + what); }

    void checkQuoted(const std::string& file, const Row& row, const std::string& where, const std::string& name)
    {
        const auto& root = options.root;
        const auto base = std::filesystem::path(name).filename().string();
        // A generated header is matched by its bare file name, whatever folder the include gives.
        // If the file does exist under the root, it is checked like any other.
        if (std::find(options.generated.begin(), options.generated.end(), base) != options.generated.end()
            && !isFile(root / name))
            return;
        // One spelling for each target: "engine/dsp/../core/Fixed.h" becomes
        // "engine/core/Fixed.h", which the prefix tests and the pending list can match.
        const auto target = std::filesystem::path(name).lexically_normal().generic_string();
        // A path that climbs out of the root may well exist on disk, but the table has no name for
        // it.
        if (!isFile(root / target) || startsWith(target, "../")) {
            fail(where, "\"" + name + "\" does not name its file by its path from the repository root");
            return;
        }
        // The compiler looks beside the including file first.
        const auto beside = (root / file).parent_path() / name;
        // equivalent() compares the files themselves, not their spelling, so one file reached by
        // both paths passes. Both are known to exist by now.
        if (isFile(beside) && !std::filesystem::equivalent(beside, root / target)) {
            fail(where,
                 "\"" + name + "\" reads as " + fromRoot(root, beside.lexically_normal()) + ", not as " + target);
            return;
        }
        checkAllowed(file, row, where, target, "\"" + target + "\"");
    }

    // A file of the tree, included as `shown`, against the row of the includer.
    void checkAllowed(const std::string& file, const Row& row, const std::string& where, const std::string& target,
                      const std::string& shown)
    {
        // Comparing rule pointers lets folders listed in the same row include each other. A target
        // without a row has a null rule, which never equals the includer's, as checkFile has ruled
        // that out.
        const auto targetRow = rowOf(table, target);
        if (targetRow.rule == row.rule || row.rule->anything || allows(*row.rule, target))
            return;
        // Reached only once the table has refused the edge. A pending edge that the table now
        // allows is therefore never marked, and run() reports it as gone. The first match returns,
        // so a second copy of an entry stays unmarked too.
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (pending[i].from == file && pending[i].to == target) {
                pendingSeen[i] = true;
                report.pending.push_back(where + ": " + shown + " (pending)");
                return;
            }
        }
        fail(where, "includes " + shown + ", which the row `" + row.folder + "` of the layer table does not allow");
    }

    // The folder from which `name` reads as a file of the tree, and that
    // file: the includer's own folders first, nearest first, then the others
    // in order. Empty when there is none.
    std::pair<std::string, std::string> readFromAFolder(const std::string& file, const std::string& name) const
    {
        if (fileNames.count(std::filesystem::path(name).filename().string()) == 0)
            return {};
        std::vector<std::string> order;
        // For "engine/dsp/A.cpp" this adds "engine/dsp/" and "engine/", then stops at the empty
        // path. It ends because `file` is relative.
        for (auto folder = std::filesystem::path(file).parent_path(); !folder.empty(); folder = folder.parent_path())
            order.push_back(folder.generic_string() + "/");
        order.insert(order.end(), folders.begin(), folders.end());
        for (const auto& folder : order) {
            // Normalising resolves the dots: "../core/Module.h" from "engine/dsp/" becomes
            // "engine/core/Module.h". The lookup uses the gathered set, not the disk.
            const auto target = std::filesystem::path(folder + name).lexically_normal().generic_string();
            if (treeFiles.count(target) > 0)
                return {folder, target};
        }
        return {};
    }

    void checkAngled(const std::string& file, const Row& row, const std::string& where, const std::string& name)
    {
        // A name that is a file of the tree is one of ours, however it is
        // written: the compiler finds it through the root on the include path.
        const auto target = std::filesystem::path(name).lexically_normal().generic_string();
        if (!startsWith(target, "../") && isFile(options.root / target)) {
            checkAllowed(file, row, where, target, "<" + name + ">");
            return;
        }
        // The root is the only folder of the tree on the include path: a name
        // that reads as one of its files only from another folder compiles
        // only where that folder is on the path too.
        if (const auto [folder, elsewhere] = readFromAFolder(file, name); !folder.empty()) {
            fail(where, "<" + name + "> reads as " + elsewhere + " from " + folder + ", not from the repository root");
            return;
        }
        // Tested only after the lookups above, so even a row that may include anything has to name
        // files of the tree from the root.
        if (row.rule->anything)
            return;
        // JUCE and Eigen are known by the start of the name, or by JuceHeader.h. Other outside
        // headers pass without a test.
        const bool juce = startsWith(name, "juce_") || name == "JuceHeader.h";
        const bool eigen = startsWith(name, "Eigen/") || startsWith(name, "unsupported/Eigen/");
        if ((juce && !row.rule->juce) || (eigen && !row.rule->eigen))
            fail(where,
                 "includes <" + name + ">, which the row `" + row.folder + "` of the layer table does not allow");
    }

    void checkFile(const std::filesystem::path& path)
    {
        const auto file = fromRoot(options.root, path);
        const auto row = rowOf(table, file);
        ++report.files;
        // The checks below dereference row.rule, so a file without a row must stop here.
        if (!row.rule) {
            fail(file, "no row of the layer table holds this file");
            return;
        }
        // Captures the opening mark and the name. Being anchored at the line's start, it passes
        // over an include behind "//"; an include given through a macro does not match either.
        // Static, so the pattern is compiled once.
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            ++report.includes;
            const auto where = file + ":" + std::to_string(number);
            if (m[1] == "\"")
                checkQuoted(file, row, where, m[2]);
            else
                checkAngled(file, row, where, m[2]);
        }
    }

    void run()
    {
        pendingSeen.assign(pending.size(), false);
        // Keeps a renamed or deleted path from staying behind in the table as a dead permission.
        for (const auto& rule : table.rules)
            for (const auto& entry : rule.allowed)
                if (!std::filesystem::exists(options.root / entry))
                    fail(lineNote(rule.line), "`" + entry + "` names nothing in the tree");
        std::vector<std::filesystem::path> files;
        for (const auto& top : options.scanned) {
            std::error_code error;
            if (!std::filesystem::is_directory(options.root / top, error))
                continue;
            // Scanned names must end in '/', because readFromAFolder puts the include's name
            // straight after them.
            folders.insert(top);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(options.root / top)) {
                const auto file = fromRoot(options.root, entry.path());
                if (entry.is_directory())
                    folders.insert(file + "/");
                if (entry.is_regular_file()) {
                    treeFiles.insert(file);
                    fileNames.insert(entry.path().filename().string());
                }
                // Skipping comes after the sets are filled: includes inside a skipped folder are
                // not checked, but its files can still be the target of one.
                const bool skipped = std::any_of(options.skipped.begin(), options.skipped.end(),
                                                 [&](const std::string& folder) { return startsWith(file, folder); });
                if (entry.is_regular_file() && isSource(entry.path()) && !skipped)
                    files.push_back(entry.path());
            }
        }
        // Directory iteration has no fixed order; sorting keeps the report the same from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const auto& path : files)
            checkFile(path);
        // Has to follow the last checkFile, since a mark can come from any of the files.
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (!pendingSeen[i])
                fail(pending[i].from,
                     "the pending edge to \"" + pending[i].to + "\" is gone: take it off the pending list");
    }
};

} // namespace

// Reads the first table after the heading and stops at the first line below it that is not a table
// line. Bad rows go into errors and reading goes on.
LayerTable readLayerTable(std::string_view markdown)
{
    LayerTable table;
    std::istringstream in{std::string(markdown)};
    std::string line;
    int number = 0;
    bool below = false;
    int tableLines = 0;
    while (std::getline(in, line)) {
        // Counts from the top of the document, not of the table, so that errors point at the real
        // line.
        ++number;
        if (!below) {
            below = trim(line) == kHeading;
            continue;
        }
        const auto text = trim(line);
        // Text between the heading and the table is passed over; once a table line has been seen,
        // the same kind of line ends the table.
        if (text.empty() || text.front() != '|') {
            if (tableLines > 0)
                break;
            continue;
        }
        // The header and the separator come first.
        if (++tableLines <= 2)
            continue;
        const auto cells = splitCells(text);
        if (cells.size() < 2) {
            table.errors.push_back(lineNote(number) + ": a row without cells");
            continue;
        }
        readRow(cells, number, table);
    }
    // Also true when a table was found but none of its rows gave a usable folder.
    if (table.rules.empty())
        table.errors.push_back("no layer table below \"" + std::string(kHeading) + "\"");
    return table;
}

std::vector<PendingEdge> readPendingEdges(std::string_view text, std::vector<std::string>& errors)
{
    std::vector<PendingEdge> edges;
    std::istringstream in{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        const auto content = trim(line.substr(0, line.find('#')));
        if (content.empty())
            continue;
        const auto arrow = content.find("->");
        if (arrow == std::string::npos) {
            errors.push_back("pending line " + std::to_string(number) + ": not \"from -> to\"");
            continue;
        }
        // Splits at the first arrow and steps over its two characters: "a.cpp -> b.h # why" gives
        // "a.cpp" and "b.h".
        edges.push_back({trim(content.substr(0, arrow)), trim(content.substr(arrow + 2))});
    }
    return edges;
}

CheckReport checkTree(const CheckOptions& options, const LayerTable& table, const std::vector<PendingEdge>& pending)
{
    // The initialisers follow the order in which Checker declares its members; a member added
    // there needs its place here.
    Checker checker{options, table, pending, {}, {}, {}, {}, {}};
    checker.run();
    return checker.report;
}

} // namespace vk::layers
