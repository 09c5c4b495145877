/*
 * Fills one folder of the user's library with copies of installed factory patches, each renamed
 * and pointed at a pair of factory programs. The factory files are listed before the old output is
 * deleted, so a missing factory library leaves an earlier run's patches in place. A copy that
 * fails ends the run, and those already written stay.
 */
#include "tools/factory/GeneratedPatches.h"

#include "presets/FactoryLibrary.h"
#include "presets/MorvanePreset.h"

#include <vector>

namespace vk::factory {

bool generateUserPatches(const juce::File& productFolder, int count, std::string& error)
{
    const juce::File save = productFolder.getChildFile("Save");
    const juce::File factory = save.getChildFile("Factory");
    const juce::File out = save.getChildFile("User").getChildFile(kGeneratedFolder);
    std::vector<juce::File> patches, programs;
    for (const presets::FactoryLibrary::File& f : presets::readFactoryPresets(factory))
        (f.path.endsWith(".vmu") ? patches : programs).push_back(factory.getChildFile(f.path));
    if (patches.empty() || programs.empty()) {
        error = "no factory library in " + factory.getFullPathName().toStdString();
        return false;
    }
    out.deleteRecursively();
    if (!out.createDirectory()) {
        error = "cannot create " + out.getFullPathName().toStdString();
        return false;
    }
    std::vector<juce::String> programIds;
    // The file name without its extension serves as the program's id.
    for (const juce::File& p : programs)
        programIds.push_back(p.getFileNameWithoutExtension());
    const size_t p = programIds.size();
    for (int i = 0; i < count; ++i) {
        const auto n = static_cast<size_t>(i);
        const presets::MorvanePreset source(nullptr, patches[n % patches.size()], "VektariMulti");
        juce::Result r = juce::Result::ok();
        std::unique_ptr<presets::MorvanePreset> copy
            = source.copyToUserFolder(out, &r, "U_" + juce::String(kFirstGeneratedId + i));
        if (r.wasOk()) {
            copy->setName("Generated " + juce::String(i + 1));
            // The index is split like a two-digit number in base p. With 64 programs, i = 130
            // gives upper 130 mod 64 = 2 and lower 130 / 64 = 2; pairs repeat from i = 4096.
            copy->setAttribute("Program1", programIds[n % p], false);
            copy->setAttribute("Program2", programIds[(n / p) % p], false);
            // Replaces the copy's result, so one test below catches a failure of either step.
            r = copy->rewriteHeader();
        }
        if (r.failed()) {
            error = r.getErrorMessage().toStdString();
            return false;
        }
    }
    return true;
}

} // namespace vk::factory
