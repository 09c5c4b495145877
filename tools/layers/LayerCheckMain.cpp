// vk_layer_check: every include of the tree against the layer table of
// docs/ARCHITECTURE.md. Prints each include the table does not allow as
// "file:line: ..." and exits 1 when there is any.
//
//   vk_layer_check --root DIR [--table FILE] [--pending FILE] [--skip FOLDER]... [--generated NAME]...
//
// --table defaults to DIR/docs/ARCHITECTURE.md; --pending names the list of
// edges known to break the table that are being removed (each still found is
// reported, not failed; each no longer found fails, so that the list is
// emptied).
#include "tools/layers/LayerCheck.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool readFile(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

int usage()
{
    std::cerr << "usage: vk_layer_check --root DIR [--table FILE] [--pending FILE] [--skip FOLDER]... "
                 "[--generated NAME]...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    vk::layers::CheckOptions options;
    std::filesystem::path tablePath, pendingPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--root")
            options.root = value;
        else if (arg == "--table")
            tablePath = value;
        else if (arg == "--pending")
            pendingPath = value;
        else if (arg == "--skip")
            options.skipped.push_back(value);
        else if (arg == "--generated")
            options.generated.push_back(value);
        else
            return usage();
    }
    if (options.root.empty())
        return usage();
    if (tablePath.empty())
        tablePath = options.root / "docs/ARCHITECTURE.md";
    std::string tableText, pendingText;
    if (!readFile(tablePath, tableText)) {
        std::cerr << "cannot read " << tablePath << "\n";
        return 2;
    }
    if (!pendingPath.empty() && !readFile(pendingPath, pendingText)) {
        std::cerr << "cannot read " << pendingPath << "\n";
        return 2;
    }
    const auto table = vk::layers::readLayerTable(tableText);
    std::vector<std::string> errors = table.errors;
    const auto pending = vk::layers::readPendingEdges(pendingText, errors);
    for (const auto& error : errors)
        std::cout << tablePath.string() << ": " << error << "\n";
    const auto report = vk::layers::checkTree(options, table, pending);
    for (const auto& failure : report.failures)
        std::cout << failure << "\n";
    for (const auto& edge : report.pending)
        std::cout << edge << "\n";
    std::cout << report.files << " files, " << report.includes << " includes: " << report.failures.size()
              << " not allowed, " << report.pending.size() << " pending\n";
    return errors.empty() && report.failures.empty() ? 0 : 1;
}
