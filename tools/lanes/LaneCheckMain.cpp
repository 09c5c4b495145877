// vk_lane_check: every function the engine builds for a tier of vector lanes
// against the table of the lane code. Prints each function without a row,
// each row without its function or test, as "file:line: ...", and exits 1
// when there is any.
//
//   vk_lane_check --root DIR [--table FILE]
//
// --table defaults to DIR/engine/dsp/LaneCode.txt.
#include "tools/lanes/LaneCheck.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    std::filesystem::path root, tablePath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--root")
            root = argv[i + 1];
        else if (arg == "--table")
            tablePath = argv[i + 1];
        else
            root.clear();
    }
    if (root.empty() || argc % 2 == 0) {
        std::cerr << "usage: vk_lane_check --root DIR [--table FILE]\n";
        return 2;
    }
    if (tablePath.empty())
        tablePath = root / "engine/dsp/LaneCode.txt";
    std::ifstream in(tablePath);
    if (!in) {
        std::cerr << "vk_lane_check: cannot read " << tablePath << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const vk::lanes::LaneReport report = vk::lanes::checkTree(root, vk::lanes::readLaneTable(text.str()));
    for (const std::string& f : report.failures)
        std::cout << f << "\n";
    std::cout << report.functions << " lane functions, " << report.failures.size() << " faults\n";
    return report.failures.empty() ? 0 : 1;
}
