// The editor's preferences ("plugin.prefs"): the binary form written after
// the save delay, the framework's three forms read back by our loader,
// damaged files read as absent, large files cut in n log n, a folder or a
// looping link in the file's place said, and the one-time import of the old
// MIDI settings ("midi.prefs").
#include "tests/gui/support/EditorFixture.h"

#include "presets/MorvaneFindFolder.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMapRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vk::gui {
void PrintTo(const PreferenceValues::Entry& e, std::ostream* out)
{
    *out << e.key << " = " << e.value;
}
} // namespace vk::gui

namespace vk::test {
namespace {

namespace keys = gui::preferenceKeys;
using gui::EditorPreferences;
using gui::PreferencesForm;
using gui::PreferenceValues;

constexpr const char* kImportedMap = "Imported old-style MIDI template";

juce::File pluginPrefsFile()
{
    return juce::File(
        presets::MorvaneFindFolder(presets::MorvaneFindFolder::defaultProductFolder()).getPluginPrefsFile());
}

juce::File midiPrefsFile()
{
    return juce::File(
        presets::MorvaneFindFolder(presets::MorvaneFindFolder::defaultProductFolder()).getMidiPrefsFile());
}

void writeFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
}

juce::MemoryBlock bytesOf(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

juce::MemoryBlock binaryPrefix(int32_t count)
{
    juce::MemoryOutputStream out;
    out.write("PROP", 4);
    out.writeInt(count);
    return out.getMemoryBlock();
}

using Pairs = std::vector<std::pair<juce::String, juce::String>>;

// Four base-36 digits: short keys, 1,679,616 of them.
juce::String shortKey(int i)
{
    juce::String key;
    for (int d = 0; d < 4; ++d, i /= 36)
        key = juce::String::charToString("0123456789abcdefghijklmnopqrstuvwxyz"[i % 36]) + key;
    return key;
}

// The binary form of `entries` as they are (a key may come twice).
juce::MemoryBlock binaryForm(const Pairs& entries)
{
    juce::MemoryBlock written = binaryPrefix(static_cast<int32_t>(entries.size()));
    for (const auto& [key, value] : entries) {
        written.append(key.toRawUTF8(), key.getNumBytesAsUTF8() + 1);
        written.append(value.toRawUTF8(), value.getNumBytesAsUTF8() + 1);
    }
    return written;
}

juce::StringArray keysOf(const PreferenceValues& values)
{
    juce::StringArray keys;
    for (const PreferenceValues::Entry& e : values.entries())
        keys.add(e.key);
    return keys;
}

PreferencesForm formOf(const juce::File& file, PreferenceValues& values)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return gui::parsePreferences(bytes.getData(), bytes.getSize(), values);
}

// "plugin.prefs" as the framework writes it in `format`: `fillers` entries
// of 1000 bytes set first, then `values` in their order.
void writeWithTheFramework(juce::PropertiesFile::StorageFormat format, int fillers, const Pairs& values)
{
    pluginPrefsFile().deleteFile();
    pluginPrefsFile().getParentDirectory().createDirectory();
    juce::PropertiesFile::Options options;
    options.storageFormat = format;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile theirs(pluginPrefsFile(), options);
    for (int i = 0; i < fillers; ++i)
        theirs.setValue("Filler" + juce::String(i).paddedLeft('0', 4), juce::String::repeatedString("x", 1000));
    for (const auto& [key, value] : values)
        theirs.setValue(key, value);
    ASSERT_TRUE(theirs.save());
}

class EditorPreferencesTest : public EditorFixture {
protected:
    EditorPreferencesTest()
    {
        pluginPrefsFile().deleteFile();
        midiPrefsFile().deleteFile();
    }
    // The editor with the test's clock.
    gui::VektariAudioFilterEditor& open()
    {
        gui::VektariAudioFilterEditor& e = productEditor();
        e.environment().useClock(clock);
        return e;
    }
    platform::FakeMillisecondClock clock;
};

TEST_F(EditorPreferencesTest, AChangeIsWrittenInBinaryFormAfterTheSaveDelay)
{
    gui::VektariAudioFilterEditor& e = open();
    EditorPreferences& prefs = *e.preferences();
    EXPECT_EQ(prefs.getFile(), pluginPrefsFile());
    // Absent keys read the callers' defaults.
    EXPECT_EQ(e.getPreferenceString(keys::kShowPopupOnClick, keys::kShowPopupDefault), "yes");
    EXPECT_EQ(e.getPreferenceString(keys::kShowPopupOnOver, keys::kShowPopupDefault), "yes");
    EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, keys::kPopupDelayDefault), 1000);

    clock.now = 5000;
    e.setPreferenceString(keys::kImportExportFolder, "/home/someone/projects");
    clock.now = 5200;
    e.setPreferenceInt(keys::kPopupDelayTime, 750); // the delay counts from the last change
    clock.now = 5499;
    prefs.tick();
    EXPECT_FALSE(pluginPrefsFile().exists());
    EXPECT_TRUE(prefs.isWritePending());
    clock.now = 5500;
    prefs.tick();
    ASSERT_TRUE(pluginPrefsFile().existsAsFile());
    EXPECT_FALSE(prefs.isWritePending());
    PreferenceValues values;
    EXPECT_EQ(formOf(pluginPrefsFile(), values), PreferencesForm::Binary);
    EXPECT_EQ(values[keys::kImportExportFolder], "/home/someone/projects");
    EXPECT_EQ(values[keys::kPopupDelayTime], "750");

    // The framework reads what we wrote, and the next editor does too.
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        juce::PropertiesFile theirs(pluginPrefsFile(), options);
        EXPECT_EQ(theirs.getIntValue(keys::kPopupDelayTime), 750);
    }
    e.setPreferenceBool(keys::kOldStyleConfigImported, true);
    closeEditor(); // a pending change is written at the close
    gui::VektariAudioFilterEditor& again = open();
    EXPECT_EQ(again.preferences()->loadedForm(), PreferencesForm::Binary);
    EXPECT_EQ(again.getPreferenceInt(keys::kPopupDelayTime, 1000), 750);
    EXPECT_TRUE(again.getPreferenceBool(keys::kOldStyleConfigImported, false));
}

TEST_F(EditorPreferencesTest, FilesTheFrameworkWroteInEachFormReadBack)
{
    const std::pair<juce::PropertiesFile::StorageFormat, PreferencesForm> forms[] = {
        {juce::PropertiesFile::storeAsBinary, PreferencesForm::Binary},
        {juce::PropertiesFile::storeAsCompressedBinary, PreferencesForm::CompressedBinary},
        {juce::PropertiesFile::storeAsXML, PreferencesForm::Xml},
    };
    for (auto [format, form] : forms) {
        writeWithTheFramework(format, 0,
                              {{keys::kPopupDelayTime, "640"},
                               {keys::kShowPopupOnOver, "no"},
                               {keys::kImportExportFolder, juce::CharPointer_UTF8("/tmp/\xc3\xa9t\xc3\xa9")},
                               {"Element", "<Inner a=\"1\"/>"}});
        PreferenceValues values;
        EXPECT_EQ(formOf(pluginPrefsFile(), values), form);
        EXPECT_EQ(values.size(), 4);
        EXPECT_EQ(values["Element"], "<Inner a=\"1\"/>");
        EXPECT_EQ(values[keys::kImportExportFolder], juce::String(juce::CharPointer_UTF8("/tmp/\xc3\xa9t\xc3\xa9")));

        gui::VektariAudioFilterEditor& e = open();
        EXPECT_EQ(e.preferences()->loadedForm(), form);
        EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), 640);
        EXPECT_EQ(e.getPreferenceString(keys::kShowPopupOnOver, keys::kShowPopupDefault), "no");
        closeEditor();
    }
}

// Files our loader refuses read as absent (every key its default; the
// standard output says so), and the next change replaces them with a good
// one.
TEST_F(EditorPreferencesTest, DamagedFilesOpenWithDefaults)
{
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back("entity loop", bytesOf("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"&b;&b;\"><!ENTITY b "
                                              "\"&a;&a;\">]><PROPERTIES><VALUE name=\"MrvPopupDelayTime\" "
                                              "val=\"&a;\"/></PROPERTIES>"));
    {
        std::mt19937 random(12345);
        juce::MemoryBlock noise(4096);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = static_cast<char>(random() & 0xFF);
        cases.emplace_back("random bytes", noise);
    }
    {
        // Well formed, but larger than the loader looks at.
        std::string xml = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"MrvPopupDelayTime\" val=\"5\"/>";
        while (xml.size() <= EditorPreferences::kMaxScanBytes)
            xml += "<VALUE name=\"Filler" + std::to_string(xml.size()) + "\" val=\"" + std::string(1000, 'x') + "\"/>";
        cases.emplace_back("XML over the bytes looked at", bytesOf(xml + "</PROPERTIES>"));
    }
    {
        juce::MemoryBlock huge = binaryPrefix(0x7fffffff);
        huge.append("MrvPopupDelayTime\0"
                    "5\0",
                    20);
        cases.emplace_back("count 2^31 - 1", huge);
    }
    {
        juce::MemoryBlock open = binaryPrefix(1);
        open.append("MrvPopupDelayTime\0"
                    "5",
                    19); // the value never ends
        cases.emplace_back("string past its bytes", open);
    }
    cases.emplace_back("negative count", binaryPrefix(-1));
    cases.emplace_back("other root", bytesOf("<SETTINGS><VALUE name=\"MrvPopupDelayTime\" val=\"5\"/></SETTINGS>"));

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(pluginPrefsFile(), bytes);
        PreferenceValues values;
        EXPECT_EQ(gui::parsePreferences(bytes.getData(), bytes.getSize(), values), PreferencesForm::Damaged);
        EXPECT_EQ(values.size(), 0);

        ::testing::internal::CaptureStdout();
        gui::VektariAudioFilterEditor& e = open();
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Preferences : " + pluginPrefsFile().getFullPathName().toStdString() + " refused ("),
                  std::string::npos)
            << log;
        EXPECT_EQ(e.preferences()->loadedForm(), PreferencesForm::Damaged);
        EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), 1000);
        e.setPreferenceString(keys::kShowPopupOnClick, "no");
        clock.now += EditorPreferences::kSaveDelayMs;
        e.preferences()->tick();
        EXPECT_EQ(formOf(pluginPrefsFile(), values), PreferencesForm::Binary);
        EXPECT_EQ(values[keys::kShowPopupOnClick], "no");
        closeEditor();
    }
}

// A binary form of exactly `size` bytes (made here: the editor's writer
// never passes the cap): the editor's delay and hover keys first, then
// filler keys, the last filler's value padded to the size.
juce::MemoryBlock preferencesOfSize(size_t size)
{
    Pairs entries{{keys::kPopupDelayTime, "250"}, {keys::kShowPopupOnOver, "no"}};
    size_t bytes = 8 + 22 + 26;
    for (int i = 0; bytes + 1024 <= size; ++i) {
        entries.emplace_back("Filler" + juce::String(i).paddedLeft('0', 4), juce::String::repeatedString("x", 1000));
        bytes += 10 + 1 + 1000 + 1;
    }
    entries.emplace_back("FillerLast", juce::String::repeatedString("y", static_cast<int>(size - bytes - 12)));
    const juce::MemoryBlock written = binaryForm(entries);
    EXPECT_EQ(written.getSize(), size);
    return written;
}

// What the editor writes, it reads: a file read at the cap and changed is
// written back within the cap (the oldest entries that are not the
// editor's own left out), so the next opening keeps the preferences.
TEST_F(EditorPreferencesTest, AFileAtTheCapIsWrittenBackWithinIt)
{
    writeFile(pluginPrefsFile(), preferencesOfSize(EditorPreferences::kMaxFileBytes));
    gui::VektariAudioFilterEditor& e = open();
    EXPECT_EQ(e.preferences()->loadedForm(), PreferencesForm::Binary);
    EXPECT_FALSE(e.preferences()->wasCut());
    EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), 250);
    e.setPreferenceString(keys::kImportExportFolder, "/home/someone/projects/imported");
    clock.now += EditorPreferences::kSaveDelayMs;
    e.preferences()->tick();
    EXPECT_FALSE(e.preferences()->isWritePending());
    EXPECT_LE(pluginPrefsFile().getSize(), static_cast<juce::int64>(EditorPreferences::kMaxFileBytes));
    PreferenceValues values;
    ASSERT_EQ(formOf(pluginPrefsFile(), values), PreferencesForm::Binary);
    EXPECT_EQ(values[keys::kImportExportFolder], "/home/someone/projects/imported");
    EXPECT_FALSE(values.contains("Filler0000")); // the oldest filler made room
    EXPECT_TRUE(values.contains("FillerLast"));
    closeEditor();

    gui::VektariAudioFilterEditor& again = open();
    EXPECT_EQ(again.preferences()->loadedForm(), PreferencesForm::Binary);
    EXPECT_EQ(again.getPreferenceInt(keys::kPopupDelayTime, 1000), 250);
    EXPECT_EQ(again.getPreferenceString(keys::kShowPopupOnOver, "yes"), "no");
    closeEditor();
}

// A file over the cap in each form, as the framework writes it (its entries
// in the order they were set, the editor's own last), or larger than what
// the loader looks at: cut, not refused. The editor's own keys are read
// first wherever they lie in what is looked at, then the oldest others
// while room is left, and the standard output says the file was cut and
// what of it was not read. The next write holds every entry that was read,
// within the cap, and reads back whole.
TEST_F(EditorPreferencesTest, FilesOverTheCapAreCutTheEditorsKeysFirst)
{
    const juce::String folder = "/home/someone/projects";
    const auto frameworkFile = [&](juce::PropertiesFile::StorageFormat format, int fillers = 70) {
        writeWithTheFramework(
            format, fillers,
            {{keys::kPopupDelayTime, "640"}, {keys::kShowPopupOnOver, "no"}, {keys::kImportExportFolder, folder}});
        juce::MemoryBlock bytes;
        pluginPrefsFile().loadFileAsData(bytes);
        return bytes;
    };
    // The editor's three entries, then zeros up to 10 MB, plain and
    // compressed.
    juce::MemoryBlock tenMegabytes = binaryPrefix(3);
    for (const juce::String& text :
         {juce::String(keys::kPopupDelayTime), juce::String("640"), juce::String(keys::kShowPopupOnOver),
          juce::String("no"), juce::String(keys::kImportExportFolder), folder})
        tenMegabytes.append(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    tenMegabytes.ensureSize(10 * 1024 * 1024, true);
    juce::MemoryOutputStream compressed;
    compressed.write("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream zipped(compressed, 9);
        // The count and the entries, without the binary form's "PROP".
        zipped.write(static_cast<const char*>(tenMegabytes.getData()) + 4, tenMegabytes.getSize() - 4);
    }
    // One more entry counted, whose value the file ends in.
    juce::MemoryBlock torn = preferencesOfSize(EditorPreferences::kMaxFileBytes + 1);
    torn[4] = static_cast<char>(torn[4] + 1);
    torn.append("Torn\0unfinished", 15);

    constexpr const char* kWhole = " entries (the editor's own first)";
    constexpr const char* kPastScan
        = " entries read (the editor's own among them first); the file past its first 1024 KiB was not read";
    const struct {
        const char* name;
        juce::MemoryBlock bytes;
        PreferencesForm form;
        bool oldestFillerKept;
        int delay; // the editor's delay as read; 1000 when its entry was not read
        const char* lineEnd; // how the standard output's line ends
    } cases[] = {
        {"binary, one byte over", preferencesOfSize(EditorPreferences::kMaxFileBytes + 1), PreferencesForm::Binary,
         true, 250, kWhole},
        {"binary", frameworkFile(juce::PropertiesFile::storeAsBinary), PreferencesForm::Binary, true, 640, kWhole},
        {"compressed", frameworkFile(juce::PropertiesFile::storeAsCompressedBinary), PreferencesForm::CompressedBinary,
         true, 640, kWhole},
        {"XML", frameworkFile(juce::PropertiesFile::storeAsXML), PreferencesForm::Xml, true, 640, kWhole},
        {"binary, 10 MB", tenMegabytes, PreferencesForm::Binary, false, 640, kPastScan},
        {"inflating to 10 MB", compressed.getMemoryBlock(), PreferencesForm::CompressedBinary, false, 640,
         " entries read (the editor's own among them first); what it inflates to past the first 1024 KiB was not "
         "read"},
        {"binary, the editor's entries past the first MiB", frameworkFile(juce::PropertiesFile::storeAsBinary, 1100),
         PreferencesForm::Binary, true, 1000, kPastScan},
        {"binary, the last entry torn", torn, PreferencesForm::Binary, true, 250,
         " entries read (the editor's own among them first); an entry that runs past the end of the file was left "
         "out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(pluginPrefsFile(), c.bytes);
        ::testing::internal::CaptureStdout();
        gui::VektariAudioFilterEditor& e = open();
        const std::string log = ::testing::internal::GetCapturedStdout();
        EditorPreferences& prefs = *e.preferences();
        EXPECT_EQ(prefs.loadedForm(), c.form);
        EXPECT_TRUE(prefs.wasCut());
        const std::string start = "Preferences : " + pluginPrefsFile().getFullPathName().toStdString()
                                  + " holds more than the 64 KiB kept from it: cut to "
                                  + std::to_string(prefs.values().size()) + " of ";
        const size_t at = log.find(start);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(c.lineEnd)) << line;
        EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), c.delay);
        EXPECT_EQ(e.getPreferenceString(keys::kShowPopupOnOver, "yes"), c.delay == 1000 ? "yes" : "no");
        EXPECT_EQ(prefs.values().contains("Filler0000"), c.oldestFillerKept);
        const PreferenceValues read = prefs.values();

        e.setPreferenceBool(keys::kOldStyleConfigImported, true);
        clock.now += EditorPreferences::kSaveDelayMs;
        prefs.tick();
        EXPECT_LE(pluginPrefsFile().getSize(), static_cast<juce::int64>(EditorPreferences::kMaxFileBytes));
        PreferenceValues written;
        ASSERT_EQ(formOf(pluginPrefsFile(), written), PreferencesForm::Binary);
        EXPECT_EQ(written.size(), read.size() + 1);
        for (const auto& [key, value] : read.entries())
            EXPECT_EQ(written[key], value) << key;
        closeEditor();
    }
}

// Many short entries (140,000 in 0.93 MiB, the editor's delay last) are
// cut as a larger file is; reading them keeps no search of the keys read
// so far for each new one (the framework's StringPairArray, which took
// minutes here).
TEST_F(EditorPreferencesTest, AFileOfManyShortEntriesIsCutTheEditorsKeyFirst)
{
    Pairs entries;
    for (int i = 0; i < 140000; ++i)
        entries.emplace_back(shortKey(i), "1");
    entries.emplace_back(keys::kPopupDelayTime, "640");
    writeFile(pluginPrefsFile(), binaryForm(entries));
    ::testing::internal::CaptureStdout();
    gui::VektariAudioFilterEditor& e = open();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(e.preferences()->wasCut());
    EXPECT_NE(log.find(" of its 140001 entries (the editor's own first)\n"), std::string::npos) << log;
    EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), 640);
    // The oldest others in file order, and the editor's entry in its place.
    const std::vector<PreferenceValues::Entry>& kept = e.preferences()->values().entries();
    EXPECT_EQ(kept.front(), (PreferenceValues::Entry{shortKey(0), "1"}));
    EXPECT_EQ(kept[kept.size() - 2], (PreferenceValues::Entry{shortKey(static_cast<int>(kept.size()) - 2), "1"}));
    EXPECT_EQ(kept.back(), (PreferenceValues::Entry{keys::kPopupDelayTime, "640"}));
    closeEditor();
}

// A folder in the file's place: the editor opens with the defaults, and a
// change is not written: the standard output says so once, not at every
// try. Nothing is lost: the folder and what it holds are left as they are,
// the change stays held and is written once the folder is gone.
TEST_F(EditorPreferencesTest, AFolderInTheFilesPlaceIsSaidAndTheChangesWait)
{
    ASSERT_TRUE(pluginPrefsFile().createDirectory());
    const juce::File inside = pluginPrefsFile().getChildFile("notes.txt");
    ASSERT_TRUE(inside.replaceWithText("mine"));
    ::testing::internal::CaptureStdout();
    gui::VektariAudioFilterEditor& e = open();
    EditorPreferences& prefs = *e.preferences();
    EXPECT_EQ(prefs.loadedForm(), PreferencesForm::Missing);
    e.setPreferenceInt(keys::kPopupDelayTime, 640);
    clock.now += EditorPreferences::kSaveDelayMs;
    prefs.tick();
    e.setPreferenceString(keys::kShowPopupOnOver, "no");
    clock.now += EditorPreferences::kSaveDelayMs;
    prefs.tick();
    const std::string log = ::testing::internal::GetCapturedStdout();
    const std::string line = "Preferences : not saved, a folder is in the way: \""
                             + pluginPrefsFile().getFullPathName().toStdString()
                             + "\" (tried again at the next change and when the editor closes)\n";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log; // once
    EXPECT_TRUE(prefs.isWritePending());
    EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), 640);
    EXPECT_TRUE(pluginPrefsFile().isDirectory());
    EXPECT_EQ(inside.loadFileAsString(), "mine");

    ASSERT_TRUE(pluginPrefsFile().deleteRecursively());
    closeEditor(); // which writes what is pending
    PreferenceValues values;
    ASSERT_EQ(formOf(pluginPrefsFile(), values), PreferencesForm::Binary);
    EXPECT_EQ(values[keys::kPopupDelayTime], "640");
    EXPECT_EQ(values[keys::kShowPopupOnOver], "no");
}

// A symbolic link that loops in the file's place (here through a second
// link) leads to no file: it is refused, and the standard output says so
// and that the next change replaces the link with the file. The change is
// written and reads back; the second link is left as it is.
TEST_F(EditorPreferencesTest, ASymbolicLinkLoopInTheFilesPlaceIsSaidAndReplacedByTheNextChange)
{
    const juce::File other = pluginPrefsFile().getSiblingFile("other.prefs");
    pluginPrefsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(juce::File::createSymbolicLink(pluginPrefsFile(), other.getFullPathName(), true));
    ASSERT_TRUE(juce::File::createSymbolicLink(other, pluginPrefsFile().getFullPathName(), true));
    ::testing::internal::CaptureStdout();
    gui::VektariAudioFilterEditor& e = open();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Preferences : " + pluginPrefsFile().getFullPathName().toStdString()
                       + " refused (a symbolic link that loops, which the next change replaces with a file): every "
                         "preference at its default\n"),
              std::string::npos)
        << log;
    EditorPreferences& prefs = *e.preferences();
    EXPECT_EQ(prefs.loadedForm(), PreferencesForm::Damaged);
    e.setPreferenceInt(keys::kPopupDelayTime, 640);
    clock.now += EditorPreferences::kSaveDelayMs;
    prefs.tick();
    EXPECT_FALSE(prefs.isWritePending());
    EXPECT_FALSE(pluginPrefsFile().isSymbolicLink());
    PreferenceValues values;
    ASSERT_EQ(formOf(pluginPrefsFile(), values), PreferencesForm::Binary);
    EXPECT_EQ(values[keys::kPopupDelayTime], "640");
    EXPECT_TRUE(other.isSymbolicLink());
    EXPECT_EQ(other.getLinkedTarget(), pluginPrefsFile());
    closeEditor();
    EXPECT_TRUE(other.deleteFile());
}

// A key that comes again keeps its first place and takes its last value,
// in each form; keys that differ in case are two keys, as the framework's
// properties files and the editor's lookups tell them.
TEST(EditorPreferencesRead, AKeyThatComesAgainKeepsItsFirstPlaceAndItsLastValue)
{
    const Pairs entries{{"B", "1"}, {"A", "2"}, {"B", "3"}, {"b", "4"}, {"A", "5"}};
    juce::String xml = "<PROPERTIES>";
    for (const auto& [key, value] : entries)
        xml << "<VALUE name=\"" << key << "\" val=\"" << value << "\"/>";
    xml << "</PROPERTIES>";
    const juce::MemoryBlock forms[] = {binaryForm(entries), bytesOf(xml.toStdString())};
    for (const juce::MemoryBlock& bytes : forms) {
        PreferenceValues values;
        EXPECT_NE(gui::parsePreferences(bytes.getData(), bytes.getSize(), values), PreferencesForm::Damaged);
        EXPECT_EQ(values.entries(), (std::vector<PreferenceValues::Entry>{{"B", "3"}, {"A", "5"}, {"b", "4"}}));
    }
}

// The read compares keys about n log2 n times for n entries (it sorts them
// to find those that come again), not n^2 / 2 times as a search of the keys
// read so far for each new one would: twice the entries, a little more than
// twice the comparisons.
TEST(EditorPreferencesRead, KeyComparisonsGrowAsNLogNWithTheEntries)
{
    const auto comparisons = [](int n) {
        std::mt19937 random(7);
        Pairs entries;
        for (int i = 0; i < n; ++i)
            entries.emplace_back(shortKey(i), "1");
        for (int i = 0; i < n / 10; ++i) // keys that come again
            entries.emplace_back(shortKey(static_cast<int>(random() % static_cast<unsigned>(n))), "2");
        std::shuffle(entries.begin(), entries.end(), random);
        const juce::MemoryBlock bytes = binaryForm(entries);
        PreferenceValues values;
        const gui::PreferencesRead read
            = gui::readPreferences(bytes.getData(), bytes.getSize(), bytes.getSize(), values);
        EXPECT_EQ(read.found, n);
        EXPECT_TRUE(read.cut);
        return read.keyComparisons;
    };
    constexpr int n = 20000;
    const int64_t once = comparisons(n);
    const int64_t twice = comparisons(2 * n);
    EXPECT_LT(once, static_cast<int64_t>(2 * (n + n / 10) * std::log2(n + n / 10))) << once;
    EXPECT_LT(twice, once * 23 / 10) << once << " then " << twice; // the square: 4 times
}

// Left out first: the keys the editor does not use, oldest first; then its
// own, oldest first.
TEST(EditorPreferencesWrite, WhatDoesNotFitIsLeftOutInItsOrder)
{
    const juce::String big = juce::String::repeatedString("z", 30000);
    PreferenceValues values;
    values.set("OldForeign", big);
    values.set(keys::kPopupDelayTime, "250");
    values.set(keys::kImportExportFolder, big);
    values.set("NewForeign", big);
    values.set(keys::kShowPopupOnClick, "no");
    juce::StringArray leftOut;
    juce::MemoryBlock bytes = gui::writePreferences(values, &leftOut);
    EXPECT_EQ(leftOut, juce::StringArray("OldForeign"));
    PreferenceValues read;
    EXPECT_EQ(gui::parsePreferences(bytes.getData(), bytes.getSize(), read), PreferencesForm::Binary);
    EXPECT_EQ(keysOf(read), juce::StringArray(keys::kPopupDelayTime, keys::kImportExportFolder, "NewForeign",
                                              keys::kShowPopupOnClick));

    values.set("Third", big);
    leftOut.clear();
    bytes = gui::writePreferences(values, &leftOut);
    EXPECT_LE(bytes.getSize(), EditorPreferences::kMaxFileBytes);
    EXPECT_EQ(leftOut, juce::StringArray("OldForeign", "NewForeign")); // the newest, "Third", fits

    values.set(keys::kOldStyleConfigImported, big + big + big); // alone over the cap
    leftOut.clear();
    bytes = gui::writePreferences(values, &leftOut);
    EXPECT_EQ(leftOut,
              juce::StringArray("OldForeign", "NewForeign", "Third", keys::kPopupDelayTime, keys::kImportExportFolder,
                                keys::kShowPopupOnClick, keys::kOldStyleConfigImported));
    EXPECT_EQ(gui::parsePreferences(bytes.getData(), bytes.getSize(), read), PreferencesForm::Binary);
    EXPECT_EQ(read.size(), 0);
}

class OldStyleImportTest : public EditorPreferencesTest {
protected:
    OldStyleImportTest()
    {
        // Maps persist in the process's data folder: start without the import's.
        if (importedMapExists()) {
            controls().selectMapByName(kImportedMap);
            controls().deleteCurrentMap();
        }
    }
    plugin::ControlManager& controls() { return *filter().getMidiManager().getControlManager(); }
    bool importedMapExists() { return controls().repository().contains(kImportedMap); }
    bool recorded() { return productEditor().getPreferenceBool(keys::kOldStyleConfigImported, false); }
    void writeMapping(std::initializer_list<std::pair<int, int>> controllers, int channel = 3)
    {
        juce::XmlElement root("MorvaneMidiMapping");
        root.setAttribute("channel", channel);
        for (auto [cc, parameter] : controllers) {
            juce::XmlElement* e = root.createNewChildElement("CC");
            e->setAttribute("cc_number", cc);
            e->setAttribute("param_number", parameter);
        }
        midiPrefsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE(root.writeTo(midiPrefsFile()));
    }
};

TEST_F(OldStyleImportTest, WithoutTheFileNothingIsRecorded)
{
    ASSERT_FALSE(importedMapExists());
    EXPECT_FALSE(recorded());
    closeEditor();
    EXPECT_FALSE(recorded()); // asked again at the next opening
    EXPECT_FALSE(importedMapExists());
}

// The processor writes the file with the channel alone at every close: that
// makes no map (an empty one would become current in place of the song's).
TEST_F(OldStyleImportTest, AChannelOnlyFileMakesNoMapButIsRecorded)
{
    ASSERT_FALSE(importedMapExists());
    ASSERT_TRUE(filter().getMidiManager().saveSettings(midiPrefsFile()));
    EXPECT_TRUE(recorded());
    EXPECT_FALSE(importedMapExists());
}

TEST_F(OldStyleImportTest, ControllerEntriesAreImportedOnce)
{
    ASSERT_FALSE(importedMapExists());
    writeMapping({{7, 12}, {74, 40}});
    EXPECT_TRUE(recorded());
    ASSERT_TRUE(importedMapExists());
    {
        const juce::ScopedLock lock(plugin::controlLock());
        ASSERT_NE(controls().currentMap, nullptr);
        EXPECT_EQ(controls().currentMap->getName(), kImportedMap);
        EXPECT_EQ(controls().currentMap->getControllerNumber(12), 7);
        EXPECT_EQ(controls().currentMap->getControllerNumber(40), 74);
    }
    EXPECT_EQ(filter().getMidiManager().getMidiChannel(), 3);
    closeEditor();
    // Another file at the next opening: the import is not made again.
    writeMapping({{1, 20}});
    EXPECT_TRUE(recorded());
    const juce::ScopedLock lock(plugin::controlLock());
    EXPECT_EQ(controls().repository().getMap(kImportedMap)->getControllerNumber(20), -1);
    EXPECT_EQ(controls().repository().getMap(kImportedMap)->getControllerNumber(12), 7);
}

TEST_F(OldStyleImportTest, AFileThatIsNoMappingIsRecordedAndTheEditorOpens)
{
    ASSERT_FALSE(importedMapExists());
    midiPrefsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(midiPrefsFile().replaceWithText("<CC cc_number=\"1\" param_number=\"2\"/>"));
    EXPECT_TRUE(recorded());
    EXPECT_EQ(productEditor().getHeight(), 488);
    EXPECT_FALSE(importedMapExists());
}

} // namespace
} // namespace vk::test
