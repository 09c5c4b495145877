// vk_artwork: draws every image of the artwork table into a folder, with
// the contact sheet.
//   vk_artwork --table FILE --out FOLDER [--sheet FILE] [--preview FILE] [--fonts FOLDER]
// The preview is the front panel with its controls on it, for review.
// Only files whose bytes change are written.
#include "tools/artwork/Artwork.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>

namespace {

// Returns 2, so a script can tell a wrong command line from a failed run, which returns 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: vk_artwork --table FILE --out FOLDER [--sheet FILE] [--preview FILE] [--fonts FOLDER]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string table, out, sheet, preview, fonts = vk::artwork::kDefaultFontFolder;
    // Options come in pairs of name and value. An option at the end without a value gets the usage
    // text, and when one is repeated, the last value counts.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        // Steps over the value, so the loop's own increment lands on the next option.
        const std::string value = argv[++i];
        if (arg == "--table")
            table = value;
        else if (arg == "--out")
            out = value;
        else if (arg == "--sheet")
            sheet = value;
        else if (arg == "--preview")
            preview = value;
        else if (arg == "--fonts")
            fonts = value;
        else
            return usage();
    }
    if (table.empty() || out.empty())
        return usage();

    // Declared before the typefaces and images, so it is destroyed after them and JUCE stays
    // initialised for as long as they live.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto fail = [](const std::string& message) {
        std::fprintf(stderr, "vk_artwork: %s\n", message.c_str());
        return 1;
    };
    std::string error;
    vk::artwork::ArtworkTable rows;
    if (!vk::artwork::readArtworkTable(table, rows, error))
        return fail(error);
    vk::artwork::Fonts typefaces;
    // getChildFile returns an absolute path as it is, so the default folder works, while a
    // relative one is taken from the working directory.
    if (!typefaces.load(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(fonts)), error))
        return fail(error);
    vk::artwork::ImageSet images;
    // Everything is drawn and checked before the output folder is touched, so a bad row leaves the
    // earlier files as they were.
    if (!vk::artwork::drawAll(rows, typefaces, images, error))
        return fail(error);

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(out));
    if (!folder.createDirectory())
        return fail("cannot create " + folder.getFullPathName().toStdString());
    // drawAll has stored an image for every row, so at() finds each name.
    for (const auto& entry : rows.images)
        if (!vk::artwork::writeIfDifferent(folder.getChildFile(juce::String(entry.name)),
                                           vk::artwork::encodePng(images.at(entry.name)), error))
            return fail(error);
    // The sheet may lie outside the output folder, so its own parent folder is created first.
    if (!sheet.empty()) {
        const juce::File sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(sheet));
        sheetFile.getParentDirectory().createDirectory();
        if (!vk::artwork::writeIfDifferent(
                sheetFile, vk::artwork::encodePng(vk::artwork::drawContactSheet(rows, images, typefaces)), error))
            return fail(error);
    }
    // Drawn only on request, from the same images that were just written.
    if (!preview.empty()) {
        const juce::File previewFile = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(preview));
        previewFile.getParentDirectory().createDirectory();
        if (!vk::artwork::writeIfDifferent(
                previewFile, vk::artwork::encodePng(vk::artwork::drawFrontPanelPreview(images, typefaces)), error))
            return fail(error);
    }
    return 0;
}
