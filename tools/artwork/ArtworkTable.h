#pragma once
// The artwork table (tools/artwork/artwork-table.txt): every image the
// product shows, with its size, frame layout, format and role. The
// generator draws from it and the checks walk it.
#include <string>
#include <string_view>
#include <vector>

namespace vk::artwork {

enum class Layout { Single, Vertical, Halves };
enum class Format { Rgb, Rgba };
enum class Kind { Picture, Mask };

struct ImageEntry {
    std::string name; // resource name: the PNG's file name
    int width = 0;
    int height = 0;
    int frames = 1;
    Layout layout = Layout::Single;
    Format format = Format::Rgba;
    Kind kind = Kind::Picture;
    std::string group; // empty when the row has none
    std::vector<std::string> roles;
    std::string drawer;
    std::string user;
    int line = 0; // line in the table file

    int frameWidth() const { return width; }
    int frameHeight() const { return frames > 0 ? height / frames : height; }
};

struct ArtworkTable {
    std::vector<ImageEntry> images;

    const ImageEntry* find(std::string_view name) const;
};

// Parses the table's text. Every row is checked: ten columns, a legal file
// name ending in ".png" used once, a positive size, a frame count that
// divides the height of a vertical strip (two for halves, one for a single
// image), a known layout, format and kind. The first fault ends the parse
// with a message naming its line.
bool parseArtworkTable(std::string_view text, ArtworkTable& table, std::string& error);
bool readArtworkTable(const std::string& path, ArtworkTable& table, std::string& error);

} // namespace vk::artwork
