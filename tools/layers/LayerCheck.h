#pragma once
// The layer table of docs/ARCHITECTURE.md, read as rules, and every include
// of the tree checked against it (vk_layer_check, run by ctest).
//
// The table's first column names folders (`engine/core/`), its last one what
// they may include: a comma-separated list of folders (`gui/kit/`) or files
// (`engine/core/Fixed.h`) by their paths from the repository root, and the
// words "the standard library", "JUCE", "Eigen" and "anything"; nothing
// else. A file belongs to the row of the longest folder that holds it; it may
// include anything of its own row and what its row lists. Every quoted
// include names its file by its path from the root; an include in angle
// brackets whose name is a file of the tree is held to the table as well,
// and one whose name reads as a file of the tree only from another of its
// folders (`<dsp/Helpers.h>`, `<../core/Module.h>`) fails: the root is the
// only folder of the tree on the include path.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vk::layers {

struct LayerRule {
    std::vector<std::string> folders; // the rows' folders, each ending in '/'
    std::vector<std::string> allowed; // folders (ending in '/') and files
    bool anything = false;
    bool juce = false;
    bool eigen = false;
    int line = 0; // in the table's file
};

struct LayerTable {
    std::vector<LayerRule> rules;
    std::vector<std::string> errors; // a cell that is not a rule, no table
};

// Reads the table below the heading "## Layers and what may include what".
LayerTable readLayerTable(std::string_view markdown);

// An edge that is known to break the table and is being removed: the
// including file and the included file, by their paths from the root.
struct PendingEdge {
    std::string from;
    std::string to;
};

// One "from -> to" a line; '#' starts a comment; blank lines are skipped.
// Lines that are neither are reported in errors.
std::vector<PendingEdge> readPendingEdges(std::string_view text, std::vector<std::string>& errors);

struct CheckOptions {
    std::filesystem::path root;
    std::vector<std::string> scanned{"engine/", "platform/", "plugin/", "presets/",
                                     "gui/",    "tools/",    "bench/",  "tests/"};
    std::vector<std::string> skipped; // folders left out (laid out for another's includes)
    std::vector<std::string> generated; // header names the build writes
};

struct CheckReport {
    std::vector<std::string> failures; // "file:line: what is wrong"
    std::vector<std::string> pending; // the pending edges found
    int files = 0;
    int includes = 0;
};

CheckReport checkTree(const CheckOptions& options, const LayerTable& table, const std::vector<PendingEdge>& pending);

} // namespace vk::layers
