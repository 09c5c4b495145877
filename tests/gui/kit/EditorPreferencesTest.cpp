// The editor's preferences ("plugin.prefs"): the binary form written after
// the save delay, the framework's three forms read back by our loader,
// damaged files read as absent, and the one-time import of the old MIDI
// settings ("midi.prefs").
#include "tests/gui/support/EditorFixture.h"

#include "presets/MorvaneFindFolder.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMapRepository.h"

#include <gtest/gtest.h>

#include <random>

namespace vk::test {
namespace {

namespace keys = gui::preferenceKeys;
using gui::EditorPreferences;
using gui::PreferencesForm;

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

PreferencesForm formOf(const juce::File& file, juce::StringPairArray& values)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return gui::parsePreferences(bytes.getData(), bytes.getSize(), values);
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
    juce::StringPairArray values;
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
        pluginPrefsFile().deleteFile();
        pluginPrefsFile().getParentDirectory().createDirectory();
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = format;
            options.millisecondsBeforeSaving = -1;
            juce::PropertiesFile theirs(pluginPrefsFile(), options);
            theirs.setValue(keys::kPopupDelayTime, 640);
            theirs.setValue(keys::kShowPopupOnOver, "no");
            theirs.setValue(keys::kImportExportFolder, juce::String(juce::CharPointer_UTF8("/tmp/\xc3\xa9t\xc3\xa9")));
            theirs.setValue("Element", "<Inner a=\"1\"/>");
            ASSERT_TRUE(theirs.save());
        }
        juce::StringPairArray values;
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

// Files our loader refuses read as absent (every key its default), and the
// next change replaces them with a good one.
TEST_F(EditorPreferencesTest, DamagedFilesOpenWithDefaults)
{
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back("entity loop", bytesOf("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"&b;&b;\"><!ENTITY b "
                                              "\"&a;&a;\">]><PROPERTIES><VALUE name=\"MrvPopupDelayTime\" "
                                              "val=\"&a;\"/></PROPERTIES>"));
    {
        juce::MemoryBlock big = binaryPrefix(1);
        big.append("MrvPopupDelayTime\0"
                   "5\0",
                   20);
        big.ensureSize(10 * 1024 * 1024, true);
        cases.emplace_back("10 MB", big);
    }
    {
        std::mt19937 random(12345);
        juce::MemoryBlock noise(4096);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = static_cast<char>(random() & 0xFF);
        cases.emplace_back("random bytes", noise);
    }
    {
        // Inflates to 10 MB: a good binary form followed by zeros.
        juce::MemoryOutputStream out;
        out.write("CPRP", 4);
        {
            juce::GZIPCompressorOutputStream zipped(out, 9);
            const juce::MemoryBlock head = binaryPrefix(1);
            zipped.write(head.getData(), head.getSize());
            zipped.write("MrvPopupDelayTime\0"
                         "5\0",
                         20);
            const std::vector<char> zeros(1 << 20, 0);
            for (int i = 0; i < 10; ++i)
                zipped.write(zeros.data(), zeros.size());
        }
        cases.emplace_back("inflating to 10 MB", out.getMemoryBlock());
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
        juce::StringPairArray values;
        EXPECT_EQ(gui::parsePreferences(bytes.getData(), bytes.getSize(), values), PreferencesForm::Damaged);
        EXPECT_EQ(values.size(), 0);

        gui::VektariAudioFilterEditor& e = open();
        EXPECT_EQ(e.preferences()->loadedForm(), PreferencesForm::Damaged);
        EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), 1000);
        e.setPreferenceString(keys::kShowPopupOnClick, "no");
        clock.now += EditorPreferences::kSaveDelayMs;
        e.preferences()->tick();
        values.clear();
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
    std::vector<std::pair<juce::String, juce::String>> entries{{keys::kPopupDelayTime, "250"},
                                                               {keys::kShowPopupOnOver, "no"}};
    size_t bytes = 8 + 22 + 26;
    for (int i = 0; bytes + 1024 <= size; ++i) {
        entries.emplace_back("Filler" + juce::String(i).paddedLeft('0', 4), juce::String::repeatedString("x", 1000));
        bytes += 10 + 1 + 1000 + 1;
    }
    entries.emplace_back("FillerLast", juce::String::repeatedString("y", static_cast<int>(size - bytes - 12)));
    juce::MemoryBlock written = binaryPrefix(static_cast<int32_t>(entries.size()));
    for (const auto& [key, value] : entries) {
        written.append(key.toRawUTF8(), key.getNumBytesAsUTF8() + 1);
        written.append(value.toRawUTF8(), value.getNumBytesAsUTF8() + 1);
    }
    EXPECT_EQ(written.getSize(), size);
    return written;
}

// What the editor writes, it reads: a file read at the cap and changed is
// written back within the cap (the oldest entries that are not the
// editor's own left out), so the next opening keeps the preferences. A file
// one byte over the cap reads as absent, and the next write is whole.
TEST_F(EditorPreferencesTest, AFileAtTheCapIsWrittenBackWithinIt)
{
    struct Case {
        const char* name;
        size_t size;
        PreferencesForm form;
        int delay; // what the editor reads at each opening
        bool fillerKept;
    };
    for (const Case& c :
         {Case{"at the cap", EditorPreferences::kMaxFileBytes, PreferencesForm::Binary, 250, true},
          Case{"one byte over", EditorPreferences::kMaxFileBytes + 1, PreferencesForm::Damaged, 1000, false}}) {
        SCOPED_TRACE(c.name);
        writeFile(pluginPrefsFile(), preferencesOfSize(c.size));
        gui::VektariAudioFilterEditor& e = open();
        EXPECT_EQ(e.preferences()->loadedForm(), c.form);
        EXPECT_EQ(e.getPreferenceInt(keys::kPopupDelayTime, 1000), c.delay);
        e.setPreferenceString(keys::kImportExportFolder, "/home/someone/projects/imported");
        clock.now += EditorPreferences::kSaveDelayMs;
        e.preferences()->tick();
        EXPECT_FALSE(e.preferences()->isWritePending());
        EXPECT_LE(pluginPrefsFile().getSize(), static_cast<juce::int64>(EditorPreferences::kMaxFileBytes));
        juce::StringPairArray values;
        ASSERT_EQ(formOf(pluginPrefsFile(), values), PreferencesForm::Binary);
        EXPECT_EQ(values[keys::kImportExportFolder], "/home/someone/projects/imported");
        EXPECT_EQ(values.containsKey("Filler0000"), false); // the oldest filler made room
        EXPECT_EQ(values.containsKey("FillerLast"), c.fillerKept);
        closeEditor();

        gui::VektariAudioFilterEditor& again = open();
        EXPECT_EQ(again.preferences()->loadedForm(), PreferencesForm::Binary);
        EXPECT_EQ(again.getPreferenceInt(keys::kPopupDelayTime, 1000), c.delay);
        EXPECT_EQ(again.getPreferenceString(keys::kShowPopupOnOver, "yes"), c.fillerKept ? "no" : "yes");
        closeEditor();
    }
}

// Left out first: the keys the editor does not use, oldest first; then its
// own, oldest first.
TEST(EditorPreferencesWrite, WhatDoesNotFitIsLeftOutInItsOrder)
{
    const juce::String big = juce::String::repeatedString("z", 30000);
    juce::StringPairArray values;
    values.set("OldForeign", big);
    values.set(keys::kPopupDelayTime, "250");
    values.set(keys::kImportExportFolder, big);
    values.set("NewForeign", big);
    values.set(keys::kShowPopupOnClick, "no");
    juce::StringArray leftOut;
    juce::MemoryBlock bytes = gui::writePreferences(values, &leftOut);
    EXPECT_EQ(leftOut, juce::StringArray("OldForeign"));
    juce::StringPairArray read;
    EXPECT_EQ(gui::parsePreferences(bytes.getData(), bytes.getSize(), read), PreferencesForm::Binary);
    EXPECT_EQ(read.getAllKeys(), juce::StringArray(keys::kPopupDelayTime, keys::kImportExportFolder, "NewForeign",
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
    read.clear();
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
