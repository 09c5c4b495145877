/*
 * Reads the artwork table's text into checked rows. readArtworkTable loads the file and passes its
 * text to parseArtworkTable, which splits it into lines and each line into columns. A row joins
 * the table only after passing every check, so later code can rely on its sizes, frame counts and
 * unique names. The first fault stops the parse, and the reader puts the path in front of its
 * message.
 */
#include "tools/artwork/ArtworkTable.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace vk::artwork {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The carriage return goes too, so a table with Windows line ends parses the same.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Keeps empty parts, so "a||b" gives three and a missing column can't shift the ones after it. The
// parts are trimmed views into `s`.
std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(separator, start);
        parts.push_back(trim(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Accepts a number only when it fills the whole text: "38px" stops at the "p" and fails, as do an
// empty text and a value too large for int. A minus sign is allowed, so callers check the range
// themselves.
bool parseInt(std::string_view s, int& value)
{
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

// The shortest legal name is "a.png". With no slash or backslash allowed, a name can't lead out of
// the output folder.
bool legalName(std::string_view name)
{
    if (name.size() < 5 || name.substr(name.size() - 4) != ".png" || name.front() == '.')
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
              || c == '-'))
            return false;
    return true;
}

} // namespace

const ImageEntry* ArtworkTable::find(std::string_view name) const
{
    for (const auto& image : images)
        if (image.name == name)
            return &image;
    return nullptr;
}

bool parseArtworkTable(std::string_view text, ArtworkTable& table, std::string& error)
{
    table.images.clear();
    std::set<std::string, std::less<>> names;
    int lineNumber = 0;
    for (std::string_view line : split(text, '\n')) {
        // Counted before blank and comment lines are skipped, so messages give the line an editor
        // shows.
        ++lineNumber;
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        const auto columns = split(line, '|');
        // An empty last column still counts, but a '|' inside a value would make an eleventh.
        if (columns.size() != 10)
            return fail("ten columns expected, found " + std::to_string(columns.size()));
        ImageEntry entry;
        entry.line = lineNumber;
        entry.name = std::string(columns[0]);
        if (!legalName(entry.name))
            return fail("'" + entry.name + "' is no file name of letters, digits, '_', '-' or '.' ending in .png");
        if (!names.insert(entry.name).second)
            return fail("'" + entry.name + "' appears twice");
        // The parts are trimmed, so "38 x 23" reads the same as "38x23".
        const auto size = split(columns[1], 'x');
        if (size.size() != 2 || !parseInt(size[0], entry.width) || !parseInt(size[1], entry.height) || entry.width <= 0
            || entry.height <= 0 || entry.width > 8192 || entry.height > 8192)
            return fail("size '" + std::string(columns[1]) + "' is no WIDTHxHEIGHT of 1 to 8192 each");
        if (!parseInt(columns[2], entry.frames) || entry.frames < 1 || entry.frames > 1024)
            return fail("frames '" + std::string(columns[2]) + "' is no count of 1 to 1024");
        if (columns[3] == "single")
            entry.layout = Layout::Single;
        else if (columns[3] == "vertical")
            entry.layout = Layout::Vertical;
        else if (columns[3] == "halves")
            entry.layout = Layout::Halves;
        else
            return fail("layout '" + std::string(columns[3]) + "' is none of single, vertical, halves");
        if (entry.layout == Layout::Single && entry.frames != 1)
            return fail("a single image has one frame");
        if (entry.layout == Layout::Halves && entry.frames != 2)
            return fail("a two-state image has two frames");
        // frameHeight() divides as integers, so a remainder would shift the frames. A strip of 64
        // frames, each 37 high, must be 2368 high.
        if (entry.height % entry.frames != 0)
            return fail("the height " + std::to_string(entry.height) + " is no multiple of "
                        + std::to_string(entry.frames) + " frames");
        if (columns[4] == "RGB")
            entry.format = Format::Rgb;
        else if (columns[4] == "RGBA")
            entry.format = Format::Rgba;
        else
            return fail("format '" + std::string(columns[4]) + "' is neither RGB nor RGBA");
        if (columns[5] == "picture")
            entry.kind = Kind::Picture;
        else if (columns[5] == "mask")
            entry.kind = Kind::Mask;
        else
            return fail("kind '" + std::string(columns[5]) + "' is neither picture nor mask");
        // A mask's shape lies in its alpha, which the code fills with a colour.
        if (entry.kind == Kind::Mask && entry.format != Format::Rgba)
            return fail("a mask needs an alpha channel (RGBA)");
        // "-" leaves the group empty. It has no such meaning in the roles column, where it would
        // become a role.
        if (columns[6] != "-")
            entry.group = std::string(columns[6]);
        for (const auto role : split(columns[7], ';'))
            entry.roles.emplace_back(role);
        entry.drawer = std::string(columns[8]);
        entry.user = std::string(columns[9]);
        // Only presence is checked here; drawAll rejects a name it doesn't know.
        if (entry.drawer.empty())
            return fail("no drawer");
        // After a later fault, the rows added so far stay in the table, so callers must go by the
        // return value.
        table.images.push_back(std::move(entry));
    }
    if (table.images.empty()) {
        error = "the table lists no image";
        return false;
    }
    return true;
}

bool readArtworkTable(const std::string& path, ArtworkTable& table, std::string& error)
{
    // Binary mode leaves line ends as they are in the file; trim deals with them.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The text is a temporary that ends with this call, which is why the rows hold their own
    // strings and not views.
    if (!parseArtworkTable(text.str(), table, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace vk::artwork
