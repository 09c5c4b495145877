// The map's two files: the cache's lines as written and as read back from
// hand-edited or damaged files, the background's pixels, and writes that
// cannot replace their file.
#include "gui/soundmap/MapFiles.h"

#include "tests/support/CommaLocale.h"
#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vk::soundmap {
namespace {

using presets::test::TempFolder;

// Builds a record in memory. The texts go through setEntryText because name and author are
// fixed-size character fields. Type and position are stored unchecked, which lets a test make a
// record of class 12 that the reader would refuse.
PresetMapEntry entry(int64_t id, int type, float x, float y, const std::string& name = "",
                     const std::string& author = "")
{
    PresetMapEntry e;
    e.id = id;
    e.type = type;
    e.x = x;
    e.y = y;
    setEntryText(e.name, name);
    setEntryText(e.author, author);
    return e;
}

std::string pathOf(const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// Stores the text with replaceWithData, byte for byte, so carriage returns and invalid UTF-8 reach
// the reader exactly as the test spelled them. Repeated calls with the same folder replace the
// same file, so a case doesn't see the lines of the one before.
std::vector<PresetMapEntry> readText(const TempFolder& folder, const std::string& text)
{
    const juce::File file = folder.child("presetCache.dat");
    EXPECT_TRUE(file.replaceWithData(text.data(), text.size()));
    std::vector<PresetMapEntry> entries;
    readPresetCache(entries, pathOf(file));
    return entries;
}

// ---- The cache ------------------------------------------------------------------

TEST(MapCache, ALineIsTheCFormatAndReadsBack)
{
    TempFolder folder;
    const std::vector<PresetMapEntry> entries = {entry(42, 3, 511.5f, 0.0f, "Fat Bass", "My Sounds")};
    // Field order is id, type, x, y, flagA, flagB, name, author. The positions have the form of %e
    // with six decimals, so 511.5 becomes 5.115000e+02.
    const std::string expected = "42,3,5.115000e+02,0.000000e+00,0,0,Fat Bass,My Sounds\n";
    // Run twice, so that both locales are held to the same expected bytes. An ASSERT in here
    // returns from the lambda alone; the test goes on after it.
    auto check = [&] {
        const juce::File file = folder.child("presetCache.dat");
        ASSERT_TRUE(writePresetCache(entries, pathOf(file)).wasOk());
        EXPECT_EQ(file.loadFileAsString().toStdString(), expected);
        std::vector<PresetMapEntry> back;
        readPresetCache(back, pathOf(file));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].id, 42);
        EXPECT_EQ(back[0].type, 3);
        // Exact equality holds because 511.5 has an exact float value and its four digits fit in
        // the six decimals written, so the round trip rounds nothing.
        EXPECT_EQ(back[0].x, 511.5f);
        EXPECT_EQ(back[0].y, 0.0f);
        EXPECT_EQ(back[0].nameText(), "Fat Bass");
        EXPECT_EQ(back[0].authorText(), "My Sounds");
    };
    check();
    // A host's comma-decimal locale changes neither the line nor the read.
    test::ScopedCommaLocale comma;
    // The skip comes after the first check, so the format is still tested on machines without such
    // a locale.
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale can be made here";
    char probe[16];
    // Proves that the C library's own formatting now writes a comma. Without this, the second
    // check could pass while the locale had no effect.
    std::snprintf(probe, sizeof probe, "%e", 511.5);
    ASSERT_EQ(std::string(probe), "5,115000e+02");
    check();
}

TEST(MapCache, WrittenTextsKeepOneRecordALine)
{
    // Line feed, carriage return, tab and DEL each come out as one space. A line feed left in a
    // name would end the record early, and its remainder would be read as a separate, broken line.
    PresetMapEntry e = entry(7, 1, 1.0f, 2.0f, "A\nB\rC\tD", "x\x7fy");
    EXPECT_EQ(presetCacheLine(e), "7,1,1.000000e+00,2.000000e+00,0,0,A B C D,x y\n");
    e.flagA = 1;
    // A field without its zero (set by hand) is still cut to 23 bytes.
    std::memset(e.author, 'z', sizeof e.author);
    EXPECT_EQ(presetCacheLine(e), "7,1,1.000000e+00,2.000000e+00,1,0,A B C D," + std::string(23, 'z') + "\n");
}

TEST(MapCache, TheReaderSkipsBadLinesAndKeepsGoodOnes)
{
    TempFolder folder;
    // Placed after a bad line in most cases: finding it shows that the reader drops one line and
    // carries on. Its numbers are shorter than the writer's, as hand-edited ones may be.
    const std::string good = "9,2,1.0e+01,2.0e+01,0,0,Good,Me\n";
    // The two UTF-8 bytes of one accented letter. After 22 letters its first byte is the 23rd of
    // the name and its second the 24th, so a cut at 23 bytes would leave half a character; the
    // expected name therefore ends at 22.
    const std::string e2 = "\xc3\xa9";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names; // of the entries read, in order
        std::vector<std::string> authors;
    };
    // The first six fields must parse as numbers, and the text after the sixth comma must not be
    // empty. The next comma parts name from author, and later commas belong to the author: A,B,C
    // reads as A and B,C. 1e39 is beyond the float range and is refused like an infinity. The
    // invalid UTF-8 literal is split in two because c and d are hex digits and would otherwise
    // join the \xff escape.
    const Case cases[] = {
        {"CRLF", "1,2,3e+00,4e+00,0,0,A,B\r\n" + good, {"A", "Good"}, {"B", "Me"}},
        {"no final line feed", "1,2,3,4,0,0,A,B", {"A"}, {"B"}},
        {"a comma in the name", "1,2,3,4,0,0,A,B,C\n", {"A"}, {"B,C"}},
        {"no author", "1,2,3,4,0,0,Solo\n", {"Solo"}, {""}},
        {"empty texts", "1,2,3,4,0,0,,\n", {""}, {""}},
        {"a non-numeric id", "x1,2,3,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"five fields", "1,2,3,4,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"nothing after the sixth comma", "1,2,3,4,0,0,\n" + good, {"Good"}, {"Me"}},
        {"a number run into text", "1,2,3x,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"class 12", "1,12,3,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"class -1", "1,-1,3,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"id 0", "0,1,3,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"a NaN x", "1,1,nan,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"an inf x", "1,1,inf,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"an infinite y", "1,1,4,-inf,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"a huge x", "1,1,1e39,4,0,0,A,B\n" + good, {"Good"}, {"Me"}},
        {"an empty line", "\n" + good, {"Good"}, {"Me"}},
        {"a cut inside a two-byte character",
         "1,1,3,4,0,0," + std::string(22, 'n') + e2 + ",a\n",
         {std::string(22, 'n')},
         {"a"}},
        {"invalid UTF-8",
         "1,1,3,4,0,0,ab\xff"
         "cd,\xc3\n",
         {"ab"},
         {""}},
    };
    for (const Case& c : cases) {
        const std::vector<PresetMapEntry> entries = readText(folder, c.text);
        std::vector<std::string> names, authors;
        for (const PresetMapEntry& e : entries) {
            names.emplace_back(e.nameText());
            authors.emplace_back(e.authorText());
        }
        // Comparing whole lists checks the number and order of the records as well as their texts.
        // EXPECT lets the remaining cases run, with c.what naming the one that failed.
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(authors, c.authors) << c.what;
    }
}

TEST(MapCache, NumbersAreClampedAndFlagsReadAsBits)
{
    TempFolder folder;
    // Positions outside 0..1023 are pulled to the nearest edge, not refused: 2000 becomes 1023 and
    // -3.5 becomes 0. Flags of 5 and -2 both read as 1. Types 11 and 0 are the two ends of the
    // accepted range.
    const auto entries = readText(folder, "5,11,2000,-3.5,5,0,A,B\n6,0,1e2,1023.0,0,-2,C,D\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].x, 1023.0f);
    EXPECT_EQ(entries[0].y, 0.0f);
    EXPECT_EQ(entries[0].flagA, 1);
    EXPECT_EQ(entries[0].flagB, 0);
    EXPECT_EQ(entries[0].type, 11);
    EXPECT_EQ(entries[1].x, 100.0f);
    EXPECT_EQ(entries[1].flagB, 1);
    // Flags survive a write.
    EXPECT_EQ(presetCacheLine(entries[0]), "5,11,1.023000e+03,0.000000e+00,1,0,A,B\n");
}

TEST(MapCache, OnlyTheFirst256BytesOfALineAreRead)
{
    TempFolder folder;
    // The author starts at byte 250: six of its bytes are inside the 256.
    std::string line = "1,1,0.";
    // The six characters so far are padded with 234 zeros to 240, and the ten of the next piece
    // make 250. The zeros are decimals of x, so its value stays 0 and the record stays valid.
    line += std::string(240 - line.size(), '0');
    line += ",4,0,0,Nm,";
    ASSERT_EQ(line.size(), 250u);
    line += std::string(50, 'q') + "\n";
    ASSERT_EQ(line.size(), 301u);
    const auto entries = readText(folder, line);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].nameText(), "Nm");
    EXPECT_EQ(entries[0].authorText(), "qqqqqq");
    // Numbers past the 256th byte are not read: the line is skipped.
    std::string late = "1," + std::string(260, '0') + "1,3,4,0,0,A,B\n";
    EXPECT_TRUE(readText(folder, late).empty());
}

TEST(MapCache, SizesFromTheFileAreBounded)
{
    TempFolder folder;
    std::string many;
    // Ids count up from 1, so a last id of 4096 shows that the records kept are the first ones, in
    // file order.
    for (int i = 1; i <= 5000; ++i)
        many += std::to_string(i) + ",1,3,4,0,0,P,A\n";
    const auto entries = readText(folder, many);
    ASSERT_EQ(entries.size(), 4096u);
    EXPECT_EQ(entries.back().id, 4096);
    // A file over 8 MiB is not read at all.
    std::string huge = "1,1,3,4,0,0,P,A\n";
    // The padding is empty lines, which the reader skips, so the one good record at the top would
    // be found if the size did not stop the read.
    huge.resize(9 * 1024 * 1024, '\n');
    // Starts with a record so that an empty list afterwards proves the reader cleared it.
    std::vector<PresetMapEntry> kept = {entry(3, 3, 1, 1)};
    const juce::File file = folder.child("presetCache.dat");
    ASSERT_TRUE(file.replaceWithData(huge.data(), huge.size()));
    readPresetCache(kept, pathOf(file));
    EXPECT_TRUE(kept.empty());
    // A missing file gives no entries; an empty path changes nothing.
    kept = {entry(3, 3, 1, 1)};
    readPresetCache(kept, pathOf(folder.child("missing.dat")));
    EXPECT_TRUE(kept.empty());
    // An empty path leaves the list alone, unlike a missing file, which clears it. A caller can't
    // take an unchanged list as the content of a file.
    kept = {entry(3, 3, 1, 1)};
    readPresetCache(kept, "");
    EXPECT_EQ(kept.size(), 1u);
}

TEST(MapCache, AnEmptyListWritesAnEmptyFile)
{
    TempFolder folder;
    const juce::File file = folder.child("presetCache.dat");
    // An empty list is a valid state to save: the file is created with no bytes, and reading it
    // back clears the record that was in the list.
    ASSERT_TRUE(writePresetCache({}, pathOf(file)).wasOk());
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getSize(), 0);
    std::vector<PresetMapEntry> entries = {entry(1, 1, 1, 1)};
    readPresetCache(entries, pathOf(file));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(writePresetCache({entry(1, 1, 1, 1)}, "").wasOk()); // writes nothing
}

// ---- Writes that cannot replace their file --------------------------------------

TEST(MapFilesWrite, AFolderWithContentsInTheWayFailsAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const juce::File cache = folder.child("presetCache.dat");
    const juce::File background = folder.child("mapBackground.png");
    // Creating the child also creates its parent, so the target's own path becomes a folder that
    // is not empty and can't be replaced by a file.
    ASSERT_TRUE(cache.getChildFile("mine").create().wasOk());
    ASSERT_TRUE(background.getChildFile("mine").create().wasOk());
    const std::vector<PresetMapEntry> entries = {entry(1, 1, 100, 100, "P")};
    const juce::Result c = writePresetCache(entries, pathOf(cache));
    const juce::Result b = writeMapBackground(entries, pathOf(background));
    EXPECT_TRUE(c.failed());
    EXPECT_TRUE(b.failed());
    EXPECT_TRUE(c.getErrorMessage().contains(cache.getFullPathName())) << c.getErrorMessage();
    EXPECT_TRUE(b.getErrorMessage().contains(background.getFullPathName())) << b.getErrorMessage();
    // Listing the whole folder checks two things at once: no temporary file remains from either
    // write, and the contents of the folders in the way are untouched.
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png", "mapBackground.png/mine", "presetCache.dat",
                                                   "presetCache.dat/mine"}));
}

TEST(MapFilesWrite, AnEmptyFolderInTheWayIsReplacedByTheFile)
{
    TempFolder folder;
    const juce::File cache = folder.child("presetCache.dat");
    const juce::File background = folder.child("mapBackground.png");
    ASSERT_TRUE(cache.createDirectory().wasOk());
    ASSERT_TRUE(background.createDirectory().wasOk());
    const std::vector<PresetMapEntry> entries = {entry(1, 1, 100, 100, "P")};
    EXPECT_TRUE(writePresetCache(entries, pathOf(cache)).wasOk());
    EXPECT_TRUE(writeMapBackground(entries, pathOf(background)).wasOk());
    // existsAsFile is false for a folder, so this shows that the folder has really given way to a
    // file.
    EXPECT_TRUE(cache.existsAsFile());
    EXPECT_TRUE(readMapBackground(pathOf(background)).isValid());
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png", "presetCache.dat"}));
}

TEST(MapFilesWrite, AStoppedRenderKeepsTheOldBackground)
{
    TempFolder folder;
    const juce::File background = folder.child("mapBackground.png");
    ASSERT_TRUE(background.replaceWithText("old"));
    int rows = 0;
    // The callback answers false three times and true on the fourth call. A stopped write still
    // reports success, so the result alone doesn't tell a caller that a new image was stored.
    const juce::Result r = writeMapBackground({entry(1, 1, 100, 100)}, pathOf(background), [&] { return ++rows > 3; });
    EXPECT_TRUE(r.wasOk());
    EXPECT_EQ(rows, 4); // asked at each row until it said stop
    EXPECT_EQ(background.loadFileAsString(), "old");
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png"}));
}

// ---- The background ---------------------------------------------------------------

juce::Colour at(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Compares the channels one by one, so a failure names the pixel and shows which colour is off.
void expectRgb(const juce::Image& image, int x, int y, int r, int g, int b)
{
    const juce::Colour c = at(image, x, y);
    EXPECT_EQ(c.getRed(), r) << "at " << x << "," << y;
    EXPECT_EQ(c.getGreen(), g) << "at " << x << "," << y;
    EXPECT_EQ(c.getBlue(), b) << "at " << x << "," << y;
}

TEST(MapBackground, TheFileIsAnRgbPngOf1024Square)
{
    TempFolder folder;
    const juce::File file = folder.child("mapBackground.png");
    ASSERT_TRUE(writeMapBackground({entry(1, 0, 511, 511)}, pathOf(file)).wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto* p = static_cast<const uint8_t*>(bytes.getData());
    // 33 bytes are the PNG signature (8) and the complete IHDR chunk (4 + 4 + 13 + 4). The
    // indexing of p below depends on this check.
    ASSERT_GT(bytes.getSize(), 33u);
    EXPECT_TRUE(isMapBackgroundHeader(p, bytes.getSize()));
    EXPECT_EQ(p[24], 8); // bit depth
    EXPECT_EQ(p[25], 2); // colour type: RGB
    const juce::Image image = readMapBackground(pathOf(file));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1024);
    EXPECT_EQ(image.getHeight(), 1024);
    expectRgb(image, 511, 511, 252, 255, 252);
}

TEST(MapBackground, OnePatchMakesACloudInItsColour)
{
    struct Case {
        int type;
        int corner[3], cell[3], below[3];
    };
    // A negative value in below means that this pixel is not checked. For class 0 the brightness
    // falls with distance: 252, 255, 252 on the patch, 83, 86, 83 at 189 rows beneath it, and 40,
    // 42, 40 in the corners.
    const Case cases[] = {
        {0, {40, 42, 40}, {252, 255, 252}, {83, 86, 83}},
        {3, {40, 41, 40}, {255, 78, 77}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        const juce::Image image = renderMapBackground({entry(1, c.type, 511, 511)});
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getFormat(), juce::Image::RGB);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1023, 0}, std::pair{0, 1023}, std::pair{1023, 1023}})
            expectRgb(image, x, y, c.corner[0], c.corner[1], c.corner[2]);
        expectRgb(image, 511, 511, c.cell[0], c.cell[1], c.cell[2]);
        if (c.below[0] >= 0)
            expectRgb(image, 511, 700, c.below[0], c.below[1], c.below[2]);
    }
}

TEST(MapBackground, NoPatchesGiveTheBaseGreenScaled)
{
    const juce::Image image = renderMapBackground({});
    // The steps sample 34 rows by 36 columns, including the last row, instead of testing a million
    // pixels.
    for (int y = 0; y < 1024; y += 31)
        for (int x = 0; x < 1024; x += 29)
            expectRgb(image, x, y, 40, 255, 40);
}

TEST(MapBackground, TheLimitedRenderEqualsTheWholeGrid)
{
    // The positions may differ between standard libraries, as the distribution's algorithm is not
    // fixed. That does no harm, because both renders get the same list.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0.0f, 1023.0f);
    std::vector<PresetMapEntry> entries;
    // k % 12 goes through the classes 0 to 11 several times.
    for (int k = 0; k < 50; ++k)
        entries.push_back(entry(k + 1, k % 12, position(random), position(random)));
    entries.push_back(entry(99, 5, 0.0f, 1023.0f)); // on the edges
    entries.push_back(entry(98, 12, 10.0f, 10.0f)); // no class: left out
    const juce::Image limited = renderMapBackground(entries);
    const juce::Image whole = renderMapBackground(entries, {}, BackgroundRender::WholeGrid);
    juce::Image::BitmapData a(limited, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData b(whole, juce::Image::BitmapData::readOnly);
    int differing = 0;
    // Compares 1024 pixels a row, not whole buffers, since a line may end in padding that is not
    // part of the picture.
    for (int y = 0; y < 1024; ++y)
        differing += std::memcmp(a.getLinePointer(y), b.getLinePointer(y), static_cast<size_t>(1024 * a.pixelStride));
    EXPECT_EQ(differing, 0);
}

TEST(MapBackground, OnlyA1024SquarePngIsRead)
{
    TempFolder folder;
    const juce::File big = folder.child("big.png");
    {
        // A valid PNG whose size is its only difference, so a refusal must come from the
        // dimensions. The block closes the stream before the file is read.
        juce::Image image(juce::Image::RGB, 2048, 2048, true);
        juce::FileOutputStream out(big);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    const juce::File text = folder.child("text.png");
    ASSERT_TRUE(text.replaceWithText("1,1,3,4,0,0,P,A\n"));
    EXPECT_FALSE(readMapBackground(pathOf(big)).isValid());
    EXPECT_FALSE(readMapBackground(pathOf(text)).isValid());
    EXPECT_FALSE(readMapBackground(pathOf(folder.child("missing.png"))).isValid());
    EXPECT_FALSE(readMapBackground("").isValid());
    // A 1024-square header over damaged data decodes to nothing.
    const juce::File cut = folder.child("cut.png");
    ASSERT_TRUE(writeMapBackground({entry(1, 1, 5, 5)}, pathOf(cut)).wasOk());
    juce::MemoryBlock bytes;
    cut.loadFileAsData(bytes);
    // 200 bytes keep the signature and the IHDR chunk whole, so the dimensions still read as 1024
    // square and the failure has to come from decoding.
    bytes.setSize(200);
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize()));
    EXPECT_FALSE(readMapBackground(pathOf(cut)).isValid());
}

} // namespace
} // namespace vk::soundmap
