/*
 * Turns recipe text into a Library in two stages: parsing checks the form of each line and appends
 * records as it goes, and checkLibrary then judges the finished whole. References between records
 * are resolved only in the second stage, so a patch may name a program that a later line or a
 * later file defines. Several files can be parsed into one Library: programs and patches
 * accumulate, while a later memories line replaces an earlier one. Errors come back as false with
 * a message, and records appended before the failure stay in the Library.
 */
#include "tools/factory/FactoryRecipes.h"

#include "presets/VektariProgramManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace vk::factory {

namespace {

// Splits a line into words; double quotes group words, "#" outside quotes
// ends the line. False on an unterminated quote.
bool splitWords(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A carriage return counts as a blank because readRecipeFile opens files in binary mode,
        // where CRLF line ends arrive unchanged.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // A pair of quotes with nothing between them still gives a word, an empty one, so word
            // counts hold and an empty name gets as far as checkLibrary.
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            // A quote in the middle of an unquoted word is an ordinary character, while "#" ends
            // the word even without a blank before it: 0.5#note gives 0.5.
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
                ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool parseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a leftover value
    // would make a good number fail.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be used up, which refuses 0.5x. The last test is needed because strtod
    // also accepts inf and nan.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// "0.25", or "k/n" for the middle of step k of n steps.
bool parseValue(const std::string& text, float& out)
{
    const size_t slash = text.find('/');
    double v = 0.0;
    if (slash != std::string::npos) {
        double k = 0.0, n = 0.0;
        // Both parts must be whole numbers with 0 <= k < n, so steps count from 0 and the last of
        // n steps is n-1.
        if (!parseNumber(text.substr(0, slash), k) || !parseNumber(text.substr(slash + 1), n) || n < 1.0 || k < 0.0
            || k >= n || k != std::floor(k) || n != std::floor(n))
            return false;
        // 1/2 gives (1 + 0.5) / 2 = 0.75 and 0/4 gives 0.125. The middle lies half a step from
        // either edge, so rounding cannot tip the value into a neighbouring step.
        v = (k + 0.5) / n;
    } else if (!parseNumber(text, v)) {
        return false;
    }
    if (v < 0.0 || v > 1.0)
        return false;
    out = static_cast<float>(v);
    return true;
}

// Whether s is one of the program schema's values (exact case).
bool contains(const juce::StringArray& list, const std::string& s)
{
    return list.contains(juce::String(s));
}

} // namespace

// The pointer leads into the programs vector, so it must not be kept across an append to that
// vector.
const ProgramRecipe* Library::findProgram(const std::string& id) const
{
    for (const ProgramRecipe& p : programs)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool isFactoryId(const std::string& id)
{
    // The length limits allow one to nine digits, so the number fits an int, and they also make
    // reading id[2] valid. Refusing a first digit of 0 rules out U_0 as well as leading zeros.
    if (id.size() < 3 || id.size() > 11 || id.compare(0, 2, "U_") != 0 || id[2] == '0')
        return false;
    return std::all_of(id.begin() + 2, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parseRecipes(const std::string& text, const std::string& source, Library& library, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> w;
    int lineNumber = 0;
    // At most one of these two is set, and it marks the open recipe. They point into the library's
    // vectors, which stay valid because no new recipe can be appended until 'end' has cleared
    // both.
    ProgramRecipe* program = nullptr;
    PatchRecipe* patch = nullptr;
    // Returns false itself, so that a caller can report and leave in one statement. It reads
    // lineNumber by reference and so names the line being parsed.
    auto fail = [&](const std::string& why) {
        error = source + ":" + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!splitWords(line, w))
            return fail("unterminated quote");
        if (w.empty())
            continue;
        // Refers into w, so it holds only until the next line is split.
        const std::string& key = w[0];
        const bool inside = program != nullptr || patch != nullptr;
        if (key == "program" || key == "patch") {
            if (inside)
                return fail("'" + key + "' inside another recipe (missing 'end')");
            // Exactly three words, so a name with blanks has to be quoted: program U_1001 Deep Sub
            // has four and fails.
            if (w.size() != 3)
                return fail("expected: " + key + " ID \"NAME\"");
            if (key == "program") {
                library.programs.push_back({});
                program = &library.programs.back();
                program->id = w[1];
                program->name = w[2];
                program->line = lineNumber;
            } else {
                library.patches.push_back({});
                patch = &library.patches.back();
                patch->id = w[1];
                patch->name = w[2];
                patch->line = lineNumber;
            }
        } else if (key == "memories") {
            if (inside)
                return fail("'memories' inside a recipe");
            // Ids are taken as they stand; their number and targets are checked in checkLibrary,
            // since the patches may not have been read yet.
            library.memories.assign(w.begin() + 1, w.end());
        } else if (!inside) {
            return fail("'" + key + "' outside a recipe");
        } else if (key == "end") {
            program = nullptr;
            patch = nullptr;
        } else if (key == "set") {
            // The slot name is not looked up here. It is stored with its line number, and repeated
            // settings of one slot are all kept in order.
            float v = 0.0f;
            if (w.size() != 3 || !parseValue(w[2], v))
                return fail("expected: set SHORTNAME VALUE (0..1 or k/n)");
            (program != nullptr ? program->settings : patch->settings).push_back({w[1], v, lineNumber});
        } else if (key == "pitch") {
            // Stays 0 for "unpitched", the value both record types use for it. A typed 0 is
            // refused, and a patch without this line keeps -1, so the three cases remain distinct.
            double hz = 0.0;
            if (w.size() != 2 || (w[1] != "unpitched" && (!parseNumber(w[1], hz) || hz <= 0.0)))
                return fail("expected: pitch HZ or pitch unpitched");
            (program != nullptr ? program->pitchHz : patch->pitchHz) = hz;
        } else if (program != nullptr && key == "type") {
            if (w.size() != 2)
                return fail("expected: type TYPE");
            program->type = w[1];
        } else if (program != nullptr && key == "characteristics") {
            program->characteristics.assign(w.begin() + 1, w.end());
        } else if (patch != nullptr && key == "programs") {
            if (w.size() != 3)
                return fail("expected: programs UPPER LOWER");
            patch->program1 = w[1];
            patch->program2 = w[2];
        } else if (patch != nullptr && key == "mode") {
            if (w.size() != 2)
                return fail("expected: mode Whole|Dual|Split");
            patch->mode = w[1];
        } else if (patch != nullptr && key == "split") {
            double k = 0.0;
            // Any spelling of a whole number passes, so 60 and 60.0 are equal here while 60.5
            // fails.
            if (w.size() != 2 || !parseNumber(w[1], k) || k < 1.0 || k > 127.0 || k != std::floor(k))
                return fail("expected: split KEY (1..127)");
            patch->split = static_cast<int>(k);
        } else if (patch != nullptr && key == "level") {
            // Read by parseValue like a slot, so the step form works here too: 3/4 gives 0.875.
            float v = 0.0f;
            if (w.size() != 2 || !parseValue(w[1], v))
                return fail("expected: level 0..1");
            patch->level = v;
        } else {
            // Also reached by a keyword of the other recipe kind, such as mode inside a program,
            // because the branches above test which record is open.
            return fail("unknown keyword '" + key + "'");
        }
    }
    // The line reported is the last one read, not the one where the open recipe began.
    if (program != nullptr || patch != nullptr)
        return fail("missing 'end'");
    return true;
}

bool readRecipeFile(const std::string& path, Library& library, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseRecipes(text.str(), path, library, error);
}

bool checkLibrary(const Library& library, std::string& error)
{
    // Shared by programs and patches, so one id cannot serve as both.
    std::set<std::string> ids;
    // Names the line but no file, because the records keep only their line number.
    auto fail = [&](int line, const std::string& id, const std::string& why) {
        error = "line " + std::to_string(line) + " (" + id + "): " + why;
        return false;
    };
    for (const ProgramRecipe& p : library.programs) {
        if (!isFactoryId(p.id))
            return fail(p.line, p.id, "an id is U_ and a number 1..999999999 without leading zeros");
        if (!ids.insert(p.id).second)
            return fail(p.line, p.id, "id used twice");
        if (p.name.empty())
            return fail(p.line, p.id, "no name");
        if (!contains(presets::VektariProgramManager::typeValues(), p.type))
            return fail(p.line, p.id, "unknown type '" + p.type + "'");
        if (p.characteristics.size() > 3)
            return fail(p.line, p.id, "more than 3 characteristics");
        std::set<std::string> seen;
        for (const std::string& c : p.characteristics)
            if (!contains(presets::VektariProgramManager::characteristicsValues(), c) || !seen.insert(c).second)
                return fail(p.line, p.id, "characteristic '" + c + "' unknown or repeated");
    }
    // Patch ids alone, so that a memory naming a program is refused.
    std::set<std::string> patchIds;
    for (const PatchRecipe& p : library.patches) {
        if (!isFactoryId(p.id))
            return fail(p.line, p.id, "an id is U_ and a number 1..999999999 without leading zeros");
        if (!ids.insert(p.id).second)
            return fail(p.line, p.id, "id used twice");
        patchIds.insert(p.id);
        if (p.name.empty())
            return fail(p.line, p.id, "no name");
        // Both layers must exist in every mode, Whole included. A patch without a 'programs' line
        // fails here too, since its names are empty and every program id has been checked above.
        if (library.findProgram(p.program1) == nullptr || library.findProgram(p.program2) == nullptr)
            return fail(p.line, p.id, "names a program that the library lacks");
        if (p.mode != "Whole" && p.mode != "Dual" && p.mode != "Split")
            return fail(p.line, p.id, "unknown mode '" + p.mode + "'");
    }
    // A library whose files have no memories line arrives here with 0 entries and fails.
    if (library.memories.size() != 16) {
        error = "memories: 16 patch ids expected, " + std::to_string(library.memories.size()) + " given";
        return false;
    }
    for (const std::string& m : library.memories)
        if (patchIds.count(m) == 0) {
            error = "memories: '" + m + "' is no patch of the library";
            return false;
        }
    return true;
}

} // namespace vk::factory
