#include "ArtworkTable.h"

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
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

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

bool parseInt(std::string_view s, int& value)
{
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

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

const ImageSpec* ArtworkTable::find(std::string_view name) const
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
        ++lineNumber;
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        const auto columns = split(line, '|');
        if (columns.size() != 10)
            return fail("ten columns expected, found " + std::to_string(columns.size()));
        ImageSpec spec;
        spec.line = lineNumber;
        spec.name = std::string(columns[0]);
        if (!legalName(spec.name))
            return fail("'" + spec.name + "' is no file name of letters, digits, '_', '-' or '.' ending in .png");
        if (!names.insert(spec.name).second)
            return fail("'" + spec.name + "' appears twice");
        const auto size = split(columns[1], 'x');
        if (size.size() != 2 || !parseInt(size[0], spec.width) || !parseInt(size[1], spec.height) || spec.width <= 0
            || spec.height <= 0 || spec.width > 8192 || spec.height > 8192)
            return fail("size '" + std::string(columns[1]) + "' is no WIDTHxHEIGHT of 1 to 8192 each");
        if (!parseInt(columns[2], spec.frames) || spec.frames < 1 || spec.frames > 1024)
            return fail("frames '" + std::string(columns[2]) + "' is no count of 1 to 1024");
        if (columns[3] == "single")
            spec.layout = Layout::Single;
        else if (columns[3] == "vertical")
            spec.layout = Layout::Vertical;
        else if (columns[3] == "halves")
            spec.layout = Layout::Halves;
        else
            return fail("layout '" + std::string(columns[3]) + "' is none of single, vertical, halves");
        if (spec.layout == Layout::Single && spec.frames != 1)
            return fail("a single image has one frame");
        if (spec.layout == Layout::Halves && spec.frames != 2)
            return fail("a two-state image has two frames");
        if (spec.height % spec.frames != 0)
            return fail("the height " + std::to_string(spec.height) + " is no multiple of "
                        + std::to_string(spec.frames) + " frames");
        if (columns[4] == "RGB")
            spec.format = Format::Rgb;
        else if (columns[4] == "RGBA")
            spec.format = Format::Rgba;
        else
            return fail("format '" + std::string(columns[4]) + "' is neither RGB nor RGBA");
        if (columns[5] == "picture")
            spec.kind = Kind::Picture;
        else if (columns[5] == "mask")
            spec.kind = Kind::Mask;
        else
            return fail("kind '" + std::string(columns[5]) + "' is neither picture nor mask");
        if (spec.kind == Kind::Mask && spec.format != Format::Rgba)
            return fail("a mask needs an alpha channel (RGBA)");
        if (columns[6] != "-")
            spec.group = std::string(columns[6]);
        for (const auto role : split(columns[7], ';'))
            spec.roles.emplace_back(role);
        spec.drawer = std::string(columns[8]);
        spec.user = std::string(columns[9]);
        if (spec.drawer.empty())
            return fail("no drawer");
        table.images.push_back(std::move(spec));
    }
    if (table.images.empty()) {
        error = "the table lists no image";
        return false;
    }
    return true;
}

bool readArtworkTable(const std::string& path, ArtworkTable& table, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parseArtworkTable(text.str(), table, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace vk::artwork
