/*
 * Checks that functions built for a special CPU tier, the rows of the lane table and the tests
 * agree. Sources are searched as text rather than parsed: codeOf first blanks whatever is not
 * code, and the searches for functions and tests run on the result. Functions and rows are matched
 * by file, tier and name. checkTree collects the functions and tests from disk, while checkLanes
 * only compares lists and so also works on input made in memory.
 */
#include "tools/lanes/LaneCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace vk::lanes {
namespace {

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The source with its comments, preprocessor lines and the contents of its
// string and character literals blanked (newlines kept, so that offsets
// give the same lines); the name in `target("...")` stays.
std::string codeOf(std::string_view source)
{
    // Characters are overwritten and never removed, so an offset in the result is the same offset
    // in the source, and lineAt can count lines on either.
    std::string code(source);
    const size_t n = code.size();
    size_t i = 0;
    // True while only blanks have been seen on the current line, so an indented "#" starts a
    // directive but one further along does not.
    bool lineStart = true;
    while (i < n) {
        const char c = code[i];
        if (lineStart && (c == ' ' || c == '\t')) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            // To the end of the line, and of the lines it continues onto.
            while (i < n && code[i] != '\n') {
                // The backslash is blanked but its newline stays, so a macro spread over three
                // lines vanishes as a whole and still counts as three. This keeps the definition
                // of a target macro from being taken for a use of it.
                if (code[i] == '\\' && i + 1 < n && code[i + 1] == '\n') {
                    code[i] = ' ';
                    i += 2;
                    continue;
                }
                code[i++] = ' ';
            }
            continue;
        }
        lineStart = c == '\n';
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            while (i < n && code[i] != '\n')
                code[i++] = ' ';
            continue;
        }
        if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            // Newlines inside the comment are kept for the line count. The two guarded steps after
            // the loop blank the closing mark and do nothing when the text ends first.
            while (i < n && !(code[i] == '*' && i + 1 < n && code[i + 1] == '/')) {
                if (code[i] != '\n')
                    code[i] = ' ';
                ++i;
            }
            if (i < n)
                code[i++] = ' ';
            if (i < n)
                code[i++] = ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            // Blanked, but for the target's name in a target attribute.
            size_t before = i;
            // Blanks between the parenthesis and the quote are stepped over, then the seven
            // characters before them must be "target(".
            while (before > 0 && code[before - 1] == ' ')
                --before;
            const bool target = before >= 7 && code.compare(before - 7, 7, "target(") == 0;
            ++i;
            // The end of the line also stops the scan, so an unpaired quote does not swallow the
            // rest of the file.
            while (i < n && code[i] != c && code[i] != '\n') {
                // A backslash and the character after it are passed together, so an escaped quote
                // does not end the literal.
                if (code[i] == '\\' && i + 1 < n) {
                    if (!target)
                        code[i] = ' ';
                    ++i;
                }
                if (!target && code[i] != '\n')
                    code[i] = ' ';
                ++i;
            }
            ++i;
            continue;
        }
        ++i;
    }
    return code;
}

int lineAt(std::string_view text, size_t offset)
{
    // Lines count from 1: an offset before the first newline gives 1.
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// The attribute list around `at`: [begin, end) of `[[ ... ]]` or
// `__attribute__(( ... ))`, and whether it is the latter; false where `at`
// is in neither.
bool attributeAround(const std::string& code, size_t at, size_t& begin, size_t& end, bool& gnuForm)
{
    // The nearest opening of each form at or before the offset; whichever starts later is the one
    // examined.
    const size_t square = code.rfind("[[", at);
    const size_t gnu = code.rfind("__attribute__", at);
    const bool squareOpen = square != std::string::npos && code.find("]]", square) > at;
    if (gnu != std::string::npos && (square == std::string::npos || gnu > square)) {
        size_t open = code.find('(', gnu);
        if (open == std::string::npos || open > at)
            return false;
        // Counts nested parentheses up to the one that closes the first. In
        // __attribute__((target("avx2"))) the depth climbs to 3 and the list ends where it is back
        // at 0.
        int depth = 0;
        size_t i = open;
        for (; i < code.size(); ++i) {
            depth += code[i] == '(' ? 1 : code[i] == ')' ? -1 : 0;
            if (depth == 0)
                break;
        }
        // The list closed before the offset, so it belongs to something earlier in the text, or it
        // never closed.
        if (i < at || i == code.size())
            return false;
        begin = gnu;
        end = i + 1;
        gnuForm = true;
        return true;
    }
    if (!squareOpen)
        return false;
    begin = square;
    end = code.find("]]", square) + 2;
    gnuForm = false;
    return true;
}

// The name of the function whose declaration goes on after `from`: the
// identifier before the first parenthesis.
std::string functionAfter(const std::string& code, size_t from)
{
    // For "static void sum(int n)" this finds the parenthesis, steps back over blanks and then
    // over identifier characters, giving sum. The result is empty when no identifier stands right
    // before the parenthesis.
    const size_t paren = code.find('(', from);
    if (paren == std::string::npos)
        return {};
    size_t e = paren;
    while (e > from && (code[e - 1] == ' ' || code[e - 1] == '\t' || code[e - 1] == '\n'))
        --e;
    size_t b = e;
    while (b > from && isIdentifierChar(code[b - 1]))
        --b;
    return code.substr(b, e - b);
}

} // namespace

LaneTable readLaneTable(std::string_view text)
{
    LaneTable table;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream cells(line);
        std::vector<std::string> words;
        for (std::string w; cells >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        // A bad row is noted and reading goes on, so one run reports all of them; checkLanes turns
        // them into failures. The test's name needs a dot because findTests builds its names as
        // Suite.Name.
        if (words.size() != 4 || words[3].find('.') == std::string::npos) {
            table.errors.push_back("line " + std::to_string(number) + ": not a row (file, tier, function, Suite.Name)");
            continue;
        }
        table.rows.push_back({words[0], words[1], words[2], words[3], number});
    }
    return table;
}

const std::vector<LaneTier>& laneTiers()
{
    // Each tier lists the spellings that mark a function as built for it: a macro's name and the
    // attribute text itself. The second can be found only because codeOf leaves the name inside
    // target("...") unblanked.
    static const std::vector<LaneTier> tiers = {{"AVX2", {"VK_GATHER_TARGET", "target(\"avx2\")"}}};
    return tiers;
}

std::vector<LaneFunction> findLaneFunctions(const std::string& file, std::string_view source,
                                            const std::vector<LaneTier>& tiers)
{
    const std::string code = codeOf(source);
    std::vector<LaneFunction> found;
    // Tier and name pairs already reported for this file. A declaration and its definition, or
    // several overloads, thus count as one function, with the line of the first match.
    std::set<std::pair<std::string, std::string>> named;
    // The search resumes one character after each match. A match inside a longer identifier is
    // dropped, so VK_GATHER_TARGET_X does not count; a spelling that ends in a parenthesis needs
    // no test of the character after it.
    for (const LaneTier& tier : tiers)
        for (const std::string& spelling : tier.spellings)
            for (size_t at = code.find(spelling); at != std::string::npos; at = code.find(spelling, at + 1)) {
                // The spelling as a word of its own.
                if ((at > 0 && isIdentifierChar(code[at - 1]))
                    || (at + spelling.size() < code.size() && isIdentifierChar(spelling.back())
                        && isIdentifierChar(code[at + spelling.size()])))
                    continue;
                size_t begin = 0, end = 0;
                bool gnuForm = false;
                if (!attributeAround(code, at, begin, end, gnuForm))
                    continue;
                const std::string attribute = code.substr(begin, end - begin);
                // An always_inline function is compiled into its callers, so it is not listed as a
                // function of its own.
                if (attribute.find("always_inline") != std::string::npos)
                    continue;
                // An attribute after a parameter list is a lambda's: a piece
                // of the function that holds it.
                size_t before = begin;
                while (before > 0 && (code[before - 1] == ' ' || code[before - 1] == '\n' || code[before - 1] == '\t'))
                    --before;
                if (gnuForm && before > 0 && code[before - 1] == ')')
                    continue;
                const std::string name = functionAfter(code, end);
                if (name.empty() || !named.insert({tier.name, name}).second)
                    continue;
                found.push_back({file, tier.name, name, lineAt(code, at)});
            }
    return found;
}

std::vector<std::string> findTests(std::string_view source)
{
    // Matches the GoogleTest macros, with or without the VK_THREAD_ prefix, and captures both
    // arguments: TEST_F(Gather, Sums) gives Gather.Sums. The arguments may stand on separate
    // lines. Compiled once, as building a regex is costly.
    static const std::regex test(R"(\b(?:VK_THREAD_)?(?:TYPED_)?TEST(?:_F|_P)?\s*\(\s*(\w+)\s*,\s*(\w+)\s*\))");
    // Blanking comments first keeps a test that is commented out from counting as present.
    const std::string code = codeOf(source);
    std::vector<std::string> names;
    for (std::sregex_iterator m(code.begin(), code.end(), test), e; m != e; ++m)
        names.push_back((*m)[1].str() + "." + (*m)[2].str());
    return names;
}

LaneReport checkLanes(const LaneTable& table, const std::vector<LaneFunction>& functions,
                      const std::vector<std::string>& tests)
{
    LaneReport report;
    report.functions = static_cast<int>(functions.size());
    for (const std::string& e : table.errors)
        report.failures.push_back("the lane table, " + e);
    const std::set<std::string> known(tests.begin(), tests.end());
    typedef std::tuple<std::string, std::string, std::string> Key;
    // Points into table.rows, which must not change while the map is in use. The file is part of
    // the key, so functions of the same name in two files need a row each.
    std::map<Key, const LaneRow*> rows;
    for (const LaneRow& row : table.rows) {
        const std::string where = "the lane table, line " + std::to_string(row.line) + ": ";
        // emplace keeps the first row of a key. A repeated row is reported and left out of the
        // map, yet the test it names is still looked up below.
        if (!rows.emplace(Key{row.file, row.tier, row.function}, &row).second)
            report.failures.push_back(where + row.function + " has a row already");
        if (known.count(row.test) == 0)
            report.failures.push_back(where + "no test " + row.test + " under tests/");
    }
    // Needed for the opposite direction: the loop below finds functions without a row, and this
    // set then finds rows whose function is gone or renamed.
    std::set<Key> defined;
    for (const LaneFunction& f : functions) {
        defined.insert(Key{f.file, f.tier, f.function});
        if (rows.count(Key{f.file, f.tier, f.function}) == 0)
            report.failures.push_back(f.file + ":" + std::to_string(f.line) + ": " + f.function + " is built for "
                                      + f.tier + " and has no row in the lane table");
    }
    // The map is sorted by key, so these failures come in order of file, tier and function, not of
    // table lines.
    for (const auto& [key, row] : rows)
        if (defined.count(key) == 0)
            report.failures.push_back("the lane table, line " + std::to_string(row->line) + ": " + row->file
                                      + " defines no " + row->tier + " function " + row->function);
    return report;
}

LaneReport checkTree(const std::filesystem::path& root, const LaneTable& table)
{
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    auto sources = [&](const char* folder) {
        std::vector<std::filesystem::path> files;
        // Throws std::filesystem::filesystem_error when the folder does not exist, so root must
        // hold both engine and tests.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                files.push_back(entry.path());
        }
        // Directory iteration has no specified order; sorting gives the failures the same order on
        // every run.
        std::sort(files.begin(), files.end());
        return files;
    };
    std::vector<LaneFunction> functions;
    for (const auto& path : sources("engine")) {
        // Paths are made relative to root with forward slashes, and the table's first column has
        // to be written the same way, beginning with engine/, or the keys will not match.
        const std::vector<LaneFunction> found
            = findLaneFunctions(std::filesystem::relative(path, root).generic_string(), read(path), laneTiers());
        functions.insert(functions.end(), found.begin(), found.end());
    }
    std::vector<std::string> tests;
    for (const auto& path : sources("tests")) {
        const std::vector<std::string> found = findTests(read(path));
        tests.insert(tests.end(), found.begin(), found.end());
    }
    return checkLanes(table, functions, tests);
}

} // namespace vk::lanes
