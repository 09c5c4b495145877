/*
 * Feeds raw byte strings to the plugin's readers for preset files, host state, control maps,
 * projects and the Sound Map, and writes starting inputs and dictionaries for the same five
 * targets. An input's first byte picks the reader, the rest is what it reads, and the result is an
 * empty string or a text naming the fault. Apart from the Sound Map's, the inputs share one
 * long-lived processor that session() resets before each use, and they usually end by rendering a
 * chord that must stay finite. The mode bytes in writeJuceSeeds have to match the branches of the
 * bodies.
 */
#include "tests/fuzz/FuzzJuceBodies.h"

#include "presets/ChunkContainer.h"
#include "plugin/HostStateChunk.h"
#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreferedPresetManager.h"
#include "presets/MorvanePreset.h"
#include "presets/ProjectFile.h"
#include "plugin/VektariAudioFilter.h"
#include "presets/VektariMultiFilterManager.h"
#include "presets/VektariMultiManager.h"
#include "presets/VektariProgramManager.h"
#include "gui/kit/EditorPreferences.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMap.h"
#include "plugin/midi/ControlMapRepository.h"
#include "gui/soundmap/MapFiles.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace vk::fuzz {
namespace {

using plugin::VektariAudioFilter;
using Bytes = std::vector<uint8_t>;

// Serves both as the size announced to prepareToPlay and as the frames rendered per call, so the
// two cannot drift apart. At 48000 Hz a block lasts about 5.3 ms.
constexpr int kBlock = 256;
constexpr const char* kFuzzMapName = "Fuzz";
// Has to equal the name under which importOldStyleMapping leaves its map: controlMapBody looks the
// map up by this name and dereferences the result, and playMap tells an imported map by it.
constexpr const char* kImportedMapName = "Imported old-style MIDI template";

// Reads the variable anew on each call, so ensureDataFolder must have run first.
juce::File dataFolder()
{
    return juce::File(juce::String::fromUTF8(std::getenv("VEKTARI_DATA_DIR")));
}

// The process's data folder: $VEKTARI_DATA_DIR (the main suite sets one per
// test process), else a fresh temporary folder, set before anything reads
// it.
void ensureDataFolder()
{
    // A relative path counts as unset, since juce::File works with absolute paths only.
    const char* set = std::getenv("VEKTARI_DATA_DIR");
    if (set != nullptr && juce::File::isAbsolutePath(juce::String::fromUTF8(set)))
        return;
    // Static because mkdtemp writes the final name into this array and the exit handler reads it
    // much later. It also lets the handler go without captures, which std::atexit requires of a
    // lambda.
    static char pattern[] = "/tmp/vk-fuzz-data-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
        std::abort();
    // The last argument replaces an existing value, which is needed when the variable held a
    // relative path.
    setenv("VEKTARI_DATA_DIR", made, 1);
    // The folder goes when the process ends normally.
    std::atexit([] {
        // With an error code remove_all reports a failing file system call there instead of
        // throwing out of the exit handler.
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
}

// Every file and folder inside the data folder goes (the folder stays).
void emptyDataFolder()
{
    // A file system root is its own parent, so the second test refuses to empty "/". A folder that
    // does not exist leaves nothing to do.
    const juce::File root = dataFolder();
    if (!root.isDirectory() || root.getParentDirectory() == root)
        return;
    // The search lists direct children only, and deleteRecursively takes their contents. Symbolic
    // links are not followed in either step, so a link goes while the folder it points to stays.
    for (const juce::File& child :
         root.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        child.deleteRecursively(false);
}

// Runs the message loop for about 2 ms so that work posted to the message thread gets its turn. It
// must be called on that thread, which the Session constructor declares to be the current one.
void dispatchMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
}

juce::MemoryBlock blockOf(const uint8_t* data, size_t size)
{
    return juce::MemoryBlock(data, size);
}

// One processor that lives across many inputs. The constructor records its default sound and host
// state once, and reset() plays those recordings back, so an input does not pay for building a
// processor.
struct Session {
    std::unique_ptr<VektariAudioFilter> filter;
    juce::MemoryBlock upper, lower, multi; // the default sound
    juce::MemoryBlock state; // the fresh host state (page, criteria, map)

    Session()
    {
        // The order matters: the data folder must be settled before the processor can read it, and
        // JUCE must be running with this thread as its message thread before the processor is
        // made.
        ensureDataFolder();
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        filter = std::make_unique<VektariAudioFilter>();
        if (!filter->initialise())
            std::abort();
        filter->setRateAndBufferSizeDetails(48000.0, kBlock);
        filter->prepareToPlay(48000.0, kBlock);
        // Chunk number 1 is the upper layer and 2 the lower. The streams write straight into the
        // member blocks, which are cut to the written length only when the streams go at the end
        // of the constructor.
        juce::MemoryOutputStream u(upper, false), l(lower, false), m(multi, false);
        if (filter->writeProgramChunk(1, u).failed() || filter->writeProgramChunk(2, l).failed()
            || filter->writeMultiChunk(m).failed())
            std::abort();
        filter->getStateInformation(state);
        if (state.getSize() == 0)
            std::abort();
        dispatchMessages();
    }
    ~Session()
    {
        // The processor goes while JUCE still runs, and the messages its end may have posted are
        // delivered before the shutdown.
        filter->releaseResources();
        filter.reset();
        dispatchMessages();
        juce::shutdownJuce_GUI();
    }

    // Back to the fresh host state, the default sound, the default map, all
    // channels; the data folder emptied.
    void reset()
    {
        // Emptied on each reset, so a body has to write its input files after it has called
        // session().
        emptyDataFolder();
        filter->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        // The streams read the recorded blocks in place without copying them, and the blocks stay
        // unchanged for the next reset.
        juce::MemoryInputStream u(upper, false), l(lower, false), m(multi, false);
        filter->readMultiChunk(m);
        filter->readProgramChunk(1, u);
        filter->readProgramChunk(2, l);
        filter->getMidiManager().setMidiChannel(0);
        // playMap dereferences the shared repository's map of this name to get its id, so the map
        // has to exist before a body runs.
        filter->getMidiManager().getControlManager()->createMap(kFuzzMapName);
    }
};

// Made by the first session() call and owned here. It is a plain pointer, so the processor and
// JUCE are taken down by releaseJuceSession and not during static destruction.
Session* gSession = nullptr;

// Each call resets the processor and empties the data folder, so a body calls it once, before it
// writes files. A second call would discard what the body had set up.
Session& session()
{
    if (gSession == nullptr)
        gSession = new Session();
    gSession->reset();
    return *gSession;
}

// One block; the first non-finite sample is a fault.
std::string renderBlock(VektariAudioFilter& f, juce::MidiBuffer& midi, const char* when)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    buffer.clear();
    f.processBlock(buffer, midi);
    // Cleared so that a caller looping with the same buffer sends its events in the first block
    // only. Otherwise each block would strike the notes again.
    midi.clear();
    // Channel 0 is scanned to its end before channel 1, so the reported sample is the first in
    // that order and not necessarily the earliest in time.
    for (int c = 0; c < 2; ++c) {
        const float* s = buffer.getReadPointer(c);
        for (int i = 0; i < kBlock; ++i)
            if (!std::isfinite(s[i]))
                return std::string("non-finite sample ") + when + " (channel " + std::to_string(c) + ", frame "
                       + std::to_string(i) + ")";
    }
    return {};
}

// A chord spanning the keyboard (both layers in every play mode), held and
// released.
std::string playChord(VektariAudioFilter& f)
{
    // playMap holds keys 48 and 60 and leaves their release to this chord, so both must stay in
    // the list.
    static constexpr int kKeys[] = {36, 48, 60, 64, 67, 84};
    juce::MidiBuffer midi;
    for (int k : kKeys)
        midi.addEvent(juce::MidiMessage::noteOn(1, k, static_cast<juce::uint8>(100)), 0);
    // Twelve blocks are 3072 frames, 64 ms at 48000 Hz. The six after the release add 32 ms,
    // enough to run the start of the release but not a long tail.
    for (int b = 0; b < 12; ++b)
        if (std::string e = renderBlock(f, midi, "while a chord is held"); !e.empty())
            return e;
    for (int k : kKeys)
        midi.addEvent(juce::MidiMessage::noteOff(1, k), 0);
    for (int b = 0; b < 6; ++b)
        if (std::string e = renderBlock(f, midi, "after the chord's release"); !e.empty())
            return e;
    return {};
}

// Delivers pending messages first, so that changes deferred to the message thread are in force
// when the chord is rendered.
std::string finish(Session& s)
{
    dispatchMessages();
    return playChord(*s.filter);
}

// A preset library of its own on a product folder inside the data folder,
// whose sound is the processor's (its chunk handlers).
struct Library {
    // Declared first, so it exists before the constructor body hands its address to the managers
    // and is destroyed after them.
    presets::MorvaneFindFolder folder;
    std::unique_ptr<presets::VektariProgramManager> programs;
    std::unique_ptr<presets::VektariMultiManager> patches;
    std::unique_ptr<presets::VektariProgramFilterManager> lower, upper;
    std::unique_ptr<presets::VektariMultiFilterManager> multi;

    explicit Library(VektariAudioFilter& f)
        : folder(dataFolder().getChildFile("library"))
    {
        // Both managers get the processor's own model lock, so the library and the processor whose
        // sound it loads exclude each other through one lock.
        programs = std::make_unique<presets::VektariProgramManager>(&folder, &f.getModelLock());
        patches = std::make_unique<presets::VektariMultiManager>(&folder, programs.get(), &f.getModelLock());
        lower = std::make_unique<presets::VektariProgramFilterManager>();
        // The last argument numbers the parts 0 lower, 1 upper, 2 multi. This is not the numbering
        // of the program chunks, where 1 is upper and 2 is lower.
        lower->attach(&f.getLowerChunk(), programs.get(), 0);
        upper = std::make_unique<presets::VektariProgramFilterManager>();
        upper->attach(&f.getUpperChunk(), programs.get(), 1);
        multi = std::make_unique<presets::VektariMultiFilterManager>(lower.get(), upper.get());
        multi->attach(&f.getMultiChunk(), patches.get(), 2);
    }
    ~Library()
    {
        // Taken down in the reverse of the order they were made in, because each later object was
        // given pointers to earlier ones: multi to lower and upper, the filter managers to patches
        // and programs, and patches to programs.
        multi.reset();
        upper.reset();
        lower.reset();
        patches.reset();
        programs.reset();
    }
    juce::File userFolder() const { return juce::File(folder.getSaveFolder()).getChildFile("User"); }
};

// Makes the parent folders first, since replaceWithData does not. For zero bytes JUCE deletes the
// file instead of writing an empty one, so an input that is only a mode byte gives the reader a
// missing file.
bool writeInto(const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData(data, size);
}

// Splits off the leading mode byte (mod modes); false for an empty input.
bool splitMode(const uint8_t*& data, size_t& size, int modes, int& mode)
{
    if (size == 0)
        return false;
    // The remainder turns any byte into a valid mode: with 6 modes a first byte of 13 gives 13 % 6
    // = 1. The seeds store the mode itself, which the remainder leaves as it is. The payload left
    // over may be empty.
    mode = data[0] % modes;
    ++data;
    --size;
    return true;
}

// ---- Preset files --------------------------------------------------------------

std::string presetFileIntoLibrary(Session& s, bool patch, const uint8_t* data, size_t size)
{
    {
        // The file alone, as an import checks it.
        presets::MorvanePreset::checkFileData(blockOf(data, size), patch ? "VektariMulti" : "VektariProgram");
    }
    // The path has to agree with the "library" folder that Library opens, and the extension
    // follows the kind: .vmu for a patch, .vpr for a program.
    const juce::File save = dataFolder().getChildFile("library").getChildFile("Save");
    const juce::File file = save.getChildFile("User").getChildFile(patch ? "Fuzz.vmu" : "Fuzz.vpr");
    if (!writeInto(file, data, size))
        return "cannot write the input file";
    // Built only after the file is in place, because nothing below asks the library to look at its
    // folder again.
    Library lib(*s.filter);
    presets::MorvanePresetManager& manager = patch ? static_cast<presets::MorvanePresetManager&>(*lib.patches)
                                                   : static_cast<presets::MorvanePresetManager&>(*lib.programs);
    // A patch is loaded through the multi manager, which covers both layers. A program is loaded
    // through the upper layer's manager here and through the lower one's in the loop, so both
    // layers sound with it.
    presets::MorvanePresetFilterManager& chooser
        = patch ? static_cast<presets::MorvanePresetFilterManager&>(*lib.multi) : *lib.upper;
    for (const juce::String& id : manager.getPresetIds()) {
        presets::MorvanePreset* preset = manager.getPresetById(id);
        chooser.selectPreset(preset, true);
        if (!patch)
            lib.lower->selectPreset(preset, true);
        // The header written again around the old payload, then read back.
        if (preset->isUserPreset() && preset->getPath().existsAsFile() && preset->rewriteHeader().wasOk())
            preset->readHeader();
    }
    // The chord is played before lib is destroyed, so the library is still attached to the
    // processor's chunk handlers while it sounds.
    return finish(s);
}

// Modes 0 and 1 put a program or a patch file into a library, 2 and 3 read a bare program
// container into the upper or lower layer, 4 reads a multi container, and 5 reads a preferred
// list. A container that is refused is no fault: the processor must still render a finite chord.
std::string presetFileBody(const uint8_t* data, size_t size)
{
    int mode = 0;
    if (!splitMode(data, size, 6, mode))
        return {};
    Session& s = session();
    // Reads the caller's bytes in place, so data has to stay valid until the body returns.
    juce::MemoryInputStream in(data, size, false);
    switch (mode) {
    case 0:
    case 1:
        return presetFileIntoLibrary(s, mode == 1, data, size);
    case 2:
    case 3:
        s.filter->readProgramChunk(mode == 2 ? 1 : 2, in);
        break;
    case 4:
        s.filter->readMultiChunk(in);
        break;
    default: {
        const juce::File save = dataFolder().getChildFile("prefs");
        if (!writeInto(save.getChildFile("prefered_preset_0.prefs"), data, size))
            return "cannot write the input file";
        // The manager gets the folder and the number 0, and the input was written under the file
        // name that belongs to that number, so both must change together.
        presets::MorvanePreferedPresetManager preferred(0, save);
        const int n = preferred.size();
        // Slots run from 0 to kMaxSlot, so a full list holds kMaxSlot + 1 of them.
        if (n < 0 || n > presets::MorvanePreferedPresetManager::kMaxSlot + 1)
            return "preferred list of " + std::to_string(n) + " slots";
        // Goes one step beyond both ends: with n = 3 it asks for slots -1, 0, 1, 2 and 3, of which
        // the first and the last lie outside the list.
        for (int slot = -1; slot <= n; ++slot)
            preferred.findSlots(preferred.getPreferred(slot));
        // Picks the slot just past the end, which makes the list longer, or the last slot when the
        // list is already full.
        const int slot = std::min(n, presets::MorvanePreferedPresetManager::kMaxSlot);
        if (preferred.setPreferred(slot, "Fuzz")) {
            // A second manager on the same folder knows only what the first one wrote to disk. A
            // setPreferred that returns false is accepted and skips this comparison.
            presets::MorvanePreferedPresetManager again(0, save);
            if (again.getPreferred(slot) != "Fuzz" || again.size() != preferred.size())
                return "a written preferred list does not read back";
        }
        break;
    }
    }
    return finish(s);
}

// ---- Host state ----------------------------------------------------------------

std::string hostStateBody(const uint8_t* data, size_t size)
{
    int mode = 0;
    if (!splitMode(data, size, 4, mode))
        return {};
    Session& s = session();
    VektariAudioFilter& f = *s.filter;
    // Mode 0 restores a whole host chunk. Whether or not it was taken, the state the processor
    // then reports is saved and restored once more before the chord.
    if (mode == 0) {
        f.setStateInformation(data, static_cast<int>(size));
        juce::MemoryBlock state;
        f.getStateInformation(state);
        f.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        return finish(s);
    }
    // Modes 1, 2 and 3 stand for the lower, upper and patch manager, the order in which
    // writeJuceSeeds numbers its records.
    presets::MorvanePresetFilterManager* fm
        = mode == 1   ? static_cast<presets::MorvanePresetFilterManager*>(f.getLowerFilterManager())
          : mode == 2 ? static_cast<presets::MorvanePresetFilterManager*>(f.getUpperFilterManager())
                      : static_cast<presets::MorvanePresetFilterManager*>(f.getPatchFilterManager());
    juce::MemoryInputStream in(data, size, false);
    // A refused record is no fault. One that was accepted must be writable, and what was written
    // must be accepted in turn. The contents of the two records are not compared.
    if (fm->readState(in).wasOk()) {
        juce::MemoryOutputStream out;
        if (const juce::Result r = fm->writeState(out); r.failed())
            return "writeState after a read failed: " + r.getErrorMessage().toStdString();
        juce::MemoryInputStream again(out.getData(), out.getDataSize(), false);
        if (const juce::Result r = fm->readState(again); r.failed())
            return "a written state record does not read back: " + r.getErrorMessage().toStdString();
    }
    return finish(s);
}

// ---- Control maps --------------------------------------------------------------

plugin::ControlMapRepository& sharedMaps()
{
    // The handle is fetched once and held for the rest of the process, so later calls only hand
    // out the reference.
    static auto repository = plugin::ControlMapRepositorySingleton::getInstance();
    return repository->object;
}

// The map becomes the processor's "Fuzz" map; each of its controllers (the
// first 64) is played at 0, half and full, a block each, over a held chord.
std::string playMap(Session& s, const plugin::ControlMap& map)
{
    VektariAudioFilter& f = *s.filter;
    plugin::ControlManager* cm = f.getMidiManager().getControlManager();
    const plugin::ControlMap* target = &map;
    plugin::ControlMap copy;
    // A map with the imported name is played as it stands. Any other one is copied, so that it can
    // be renamed without touching the caller's map.
    if (map.name != kImportedMapName) {
        copy = map;
        copy.name = kFuzzMapName;
        // The copy takes the id that the repository already gave "Fuzz", so an id from the input
        // file does not enter the shared repository.
        copy.id = sharedMaps().getMap(kFuzzMapName)->id;
        // The update comes before the selection, so that selecting the name picks up the new
        // entries.
        sharedMaps().update(kFuzzMapName, copy);
        cm->selectMapByName(kFuzzMapName);
        target = &copy;
    }
    juce::MidiBuffer midi;
    // These notes go out with the first block and stay held while the controllers move. Their
    // note-offs come from the chord in finish(), which contains both keys.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100)), 0);
    int played = 0;
    std::set<plugin::ControlMap::Key> seen;
    for (const auto& [key, entry] : target->entries()) {
        // Entries may share a key, and a repeated key is neither played again nor counted towards
        // the limit of 64.
        if (!seen.insert(key).second)
            continue;
        if (++played > 64)
            break;
        for (int value : {0, 64, 127}) {
            // Numbers of type 2, the NRPNs, are passed on shifted by 128 to keep them apart from
            // the plain controllers: NRPN 300 becomes 428, while controller 7 stays 7.
            f.getMidiManager().handleController(key.type == 2 ? key.number + 128 : key.number, value);
            if (std::string e = renderBlock(f, midi, "while mapped controllers move"); !e.empty())
                return e;
        }
    }
    return finish(s);
}

// Two maps a "configurations.props" chooses between.
void writeTwoMaps(const juce::File& folder)
{
    plugin::ControlMap a;
    a.id = 0;
    a.assign(1, 1, 10);
    a.saveToFile(folder.getChildFile("A.xml"));
    plugin::ControlMap b;
    b.id = 1;
    b.assign(2, 300, 20);
    // The minimum is addressed by the same type, number and parameter as the assignment above it,
    // so those three values have to agree.
    b.setMinimum(2, 300, 20, 0.25f);
    b.saveToFile(folder.getChildFile("B.xml"));
}

// The editor's preferences: read by its loader; what reads is written back
// in the binary form (with one change more) and must read back the same.
std::string pluginPrefsBody(const uint8_t* data, size_t size)
{
    const juce::File file = dataFolder().getChildFile("plugin.prefs");
    if (!writeInto(file, data, size))
        return "cannot write the input file";
    constexpr const char* kChange = "FuzzChange";
    gui::EditorEnvironment environment;
    // Filled inside the block below and compared after it, once the preferences object is gone and
    // its file written.
    gui::PreferenceValues expected;
    {
        gui::EditorPreferences preferences(file, environment);
        const gui::PreferencesForm form = preferences.loadedForm();
        // A file that is missing or damaged must leave no values behind. There is then nothing to
        // write back, so the check ends here.
        if (form == gui::PreferencesForm::Damaged || form == gui::PreferencesForm::Missing)
            return preferences.values().isEmpty() ? std::string() : "a refused file left values";
        expected = preferences.values();
        expected.set(kChange, "1");
        preferences.setValue(kChange, "1"); // written when the preferences go
    }
    juce::MemoryBlock bytes;
    // Read only after the block above has closed, because the destructor does the writing.
    if (!file.loadFileAsData(bytes))
        return "the preferences were not written back";
    gui::PreferenceValues again;
    // The input may have been in another form, yet what is written back has to be the binary one.
    if (gui::parsePreferences(bytes.getData(), bytes.getSize(), again) != gui::PreferencesForm::Binary)
        return "the preferences written back are not the binary form";
    if (again[kChange] != "1")
        return "the change was not written";
    return again == expected ? std::string() : "the preferences written back read differently";
}

// Mode 0 is a single map file, 1 a properties file beside two known maps, 2 a MIDI settings file
// for the old-style import, and 3 the editor's preferences.
std::string controlMapBody(const uint8_t* data, size_t size)
{
    int mode = 0;
    if (!splitMode(data, size, 4, mode))
        return {};
    // Needed for mode 3 too, although the preferences do not touch the processor: it provides the
    // data folder and empties it.
    Session& s = session();
    if (mode == 3)
        return pluginPrefsBody(data, size);
    const juce::File folder = dataFolder().getChildFile("control");
    folder.createDirectory();
    if (mode == 2) {
        const juce::File prefs = dataFolder().getChildFile("midi.prefs");
        if (!writeInto(prefs, data, size))
            return "cannot write the input file";
        // A refused import is no fault, and the processor still has to play. After a successful
        // one the map is expected in the shared repository under the imported name.
        if (!s.filter->getMidiManager().importOldStyleMapping(prefs))
            return finish(s);
        return playMap(s, *sharedMaps().getMap(kImportedMapName));
    }
    if (mode == 0) {
        const juce::File file = folder.getChildFile("Fuzz.xml");
        if (!writeInto(file, data, size))
            return "cannot write the input file";
        // The file is first loaded on its own with the result ignored, then again below as one of
        // the repository's folder.
        plugin::ControlMap alone;
        alone.loadFromFile(file);
    } else {
        writeTwoMaps(folder);
        if (!writeInto(folder.getChildFile(plugin::ControlMapRepository::kPropertiesFile), data, size))
            return "cannot write the input file";
    }
    // A copy, because the pointer from getCurrentMap belongs to a repository that is gone before
    // the map is played.
    plugin::ControlMap current;
    bool have = false;
    {
        // A separate repository on the input's folder, so that loading and saving leave the shared
        // one alone. The folder must be set before loadAll; writeJuceSeeds goes through the same
        // steps.
        plugin::ControlMapRepository repository;
        repository.folder = folder.getFullPathName();
        repository.loadAll();
        repository.loaded = true;
        // The pointer is null when the files yield no current map. The save is still tried and the
        // plain chord played.
        if (const plugin::ControlMap* c = repository.getCurrentMap()) {
            current = *c;
            have = true;
        }
        // Saving must work whatever was loaded, even when the input was refused.
        if (!repository.saveAll())
            return "the repository could not save into its folder";
    }
    return have ? playMap(s, current) : finish(s);
}

// ---- Projects ------------------------------------------------------------------

std::string projectBody(const uint8_t* data, size_t size)
{
    int mode = 0;
    if (!splitMode(data, size, 2, mode))
        return {};
    Session& s = session();
    juce::MemoryInputStream in(data, size, false);
    juce::String project;
    {
        Library lib(*s.filter);
        if (mode == 1) {
            // The upper layer's part of a list on its own, as a project's
            // import checks it.
            presets::PresetListEntries entries;
            // The result is ignored, since a list may well be refused. Parsing moves the stream,
            // so it is set back to the start for the import that follows.
            lib.upper->parsePresetList(in, entries);
            in.setPosition(0);
        }
        // Mode 0 takes a project file as exported, in compressed form, and mode 1 the inflated
        // list inside it. Both report the project's name through the last argument.
        const juce::Result r = mode == 0 ? presets::importProject(*lib.multi, in, "Fuzz", &project)
                                         : lib.multi->importProjectStream(in, "Fuzz", &project);
        if (r.wasOk()) {
            const presets::MorvanePresetManager::IdSet ids = lib.multi->collectUserPresetIds("Project", project);
            // Loads the first imported patch, in the order of the id set, so that the chord in
            // finish() sounds with it.
            if (!ids.empty())
                lib.multi->selectPreset(lib.patches->getPresetById(*ids.begin()), true);
        }
        // Messages posted during the import are delivered while the library still exists. Unlike
        // in presetFileIntoLibrary, the chord follows after it is gone.
        dispatchMessages();
    }
    return finish(s);
}

// ---- The Sound Map's files -------------------------------------------------------

// What a read entry must be, whatever the file held.
std::string checkMapEntry(const soundmap::PresetMapEntry& e)
{
    // A text passes when it ends with a zero inside its field and is whole UTF-8 of at most 23
    // bytes. If a two-byte character were cut at byte 23, the valid prefix would be 22 bytes
    // against a length of 23, and the entry would fail.
    auto text = [](const char(&field)[soundmap::kEntryTextBytes]) {
        const size_t n = strnlen(field, sizeof field);
        return n < sizeof field && soundmap::validUtf8Prefix(std::string_view(field, n), 23).size() == n;
    };
    // The isfinite tests are needed beside the ranges: a NaN compares false with both limits and
    // would otherwise pass.
    if (e.id < 1 || !soundmap::isInstrumentType(e.type) || !std::isfinite(e.x) || !std::isfinite(e.y) || e.x < 0.0f
        || e.x > soundmap::kMapExtent || e.y < 0.0f || e.y > soundmap::kMapExtent || e.flagA > 1 || e.flagB > 1)
        return "an entry read with a value out of range";
    if (!text(e.name) || !text(e.author))
        return "an entry read with a text that is not 23 bytes of UTF-8";
    return {};
}

// A read cache written and read again gives the same entries (control
// characters become spaces; positions keep the format's seven digits).
std::string mapCacheBody(const uint8_t* data, size_t size)
{
    const juce::File file = dataFolder().getChildFile("presetCache.dat");
    if (!writeInto(file, data, size))
        return "cannot write the input";
    std::vector<soundmap::PresetMapEntry> entries;
    // The reader's result is ignored. Whatever entries it leaves, few or none, are held to the
    // checks below.
    soundmap::readPresetCache(entries, file.getFullPathName().toStdString());
    if (entries.size() > static_cast<size_t>(soundmap::kMaxMapEntries))
        return "more entries than the map takes";
    for (const soundmap::PresetMapEntry& e : entries)
        if (std::string fault = checkMapEntry(e); !fault.empty())
            return fault;
    // Written to a second file, so the read-back cannot pick up the input itself.
    const juce::File again = dataFolder().getChildFile("again.dat");
    if (soundmap::writePresetCache(entries, again.getFullPathName().toStdString()).failed())
        return "a read cache cannot be written";
    std::vector<soundmap::PresetMapEntry> back;
    soundmap::readPresetCache(back, again.getFullPathName().toStdString());
    if (back.size() != entries.size())
        return "a written cache reads back with another number of entries";
    // Applies the writer's replacement to the expected text, so "A<tab>B" is compared as "A B".
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20, and
    // turn into a space.
    auto spaced = [](std::string_view t) {
        std::string s(t);
        for (char& c : s)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = ' ';
        return s;
    };
    for (size_t k = 0; k < entries.size(); ++k) {
        const soundmap::PresetMapEntry& a = entries[k];
        const soundmap::PresetMapEntry& b = back[k];
        // Seven digits put neighbouring values 0.001 apart from 1000 upwards, so rounding moves a
        // position near 1023 by at most about 0.0005, within the tolerance. The other fields must
        // match exactly.
        if (a.id != b.id || a.type != b.type || a.flagA != b.flagA || a.flagB != b.flagB || std::fabs(a.x - b.x) > 1e-3f
            || std::fabs(a.y - b.y) > 1e-3f || spaced(a.nameText()) != b.nameText()
            || spaced(a.authorText()) != b.authorText())
            return "a written cache reads back with other entries";
    }
    // A small map's background renders.
    if (entries.size() <= 2 && !soundmap::renderMapBackground(entries).isValid())
        return "no background for a read cache";
    return {};
}

std::string mapBackgroundBody(const uint8_t* data, size_t size)
{
    const juce::File file = dataFolder().getChildFile("mapBackground.png");
    if (!writeInto(file, data, size))
        return "cannot write the input";
    const juce::Image image = soundmap::readMapBackground(file.getFullPathName().toStdString());
    // An invalid image means the file was refused, which is accepted. A valid one must have
    // exactly the map's size.
    if (image.isValid() && (image.getWidth() != soundmap::kMapSize || image.getHeight() != soundmap::kMapSize))
        return "a background of another size was read";
    // Tests the raw input, which is byte for byte what the reader found in the file.
    if (image.isValid() && !soundmap::isMapBackgroundHeader(data, size))
        return "a background was read without its header";
    return {};
}

std::string mapFileBody(const uint8_t* data, size_t size)
{
    int mode = 0;
    if (!splitMode(data, size, 2, mode))
        return {};
    // These readers need no processor, so no session is made, and the folder is prepared here
    // instead of by Session::reset.
    ensureDataFolder();
    emptyDataFolder();
    return mode == 0 ? mapCacheBody(data, size) : mapBackgroundBody(data, size);
}

} // namespace

std::string presetFileInput(const uint8_t* data, size_t size)
{
    return presetFileBody(data, size);
}

std::string hostStateInput(const uint8_t* data, size_t size)
{
    return hostStateBody(data, size);
}

std::string controlMapInput(const uint8_t* data, size_t size)
{
    return controlMapBody(data, size);
}

std::string projectInput(const uint8_t* data, size_t size)
{
    return projectBody(data, size);
}

std::string mapFileInput(const uint8_t* data, size_t size)
{
    return mapFileBody(data, size);
}

// Ends the processor and JUCE. Without a session it does nothing, and since the pointer is
// cleared, a later input would build a new one.
void releaseJuceSession()
{
    delete gSession;
    gSession = nullptr;
}

// ---- Seeds ---------------------------------------------------------------------

namespace {

// The reverse of splitMode: ten bytes of data become eleven, with the mode in front. The copy is
// skipped for size 0, where data may be null.
Bytes withMode(uint8_t mode, const void* data, size_t size)
{
    Bytes b(size + 1);
    b[0] = mode;
    if (size > 0)
        std::memcpy(b.data() + 1, data, size);
    return b;
}

Bytes withMode(uint8_t mode, const juce::MemoryBlock& block)
{
    return withMode(mode, block.getData(), block.getSize());
}

// A file that cannot be read gives a seed of the mode byte alone, so callers note in ok whether
// writing the file worked.
Bytes fileWithMode(uint8_t mode, const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return withMode(mode, block);
}

bool writeBytes(const juce::File& file, const Bytes& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData(bytes.data(), bytes.size());
}

// Writes each byte as a hex escape, so "AB" becomes \x41\x42, and quotes, backslashes and zero
// bytes need no special case. The loop variable is unsigned because a negative char would print as
// more than two digits.
std::string escaped(const std::string& s)
{
    std::string out;
    char hex[8];
    for (unsigned char c : s) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

// Element names (as "<name") and attribute names (as name=") of a document.
void collectXmlNames(const juce::XmlElement& e, std::set<std::string>& names)
{
    names.insert("<" + e.getTagName().toStdString());
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.insert(e.getAttributeName(i).toStdString() + "=\"");
    for (const juce::XmlElement* child : e.getChildIterator())
        collectXmlNames(*child, names);
}

// Text that does not parse as XML adds nothing.
void collectXmlText(const juce::String& text, std::set<std::string>& names)
{
    if (const auto doc = juce::parseXML(text))
        collectXmlNames(*doc, names);
}

// The header of a preset file ("XML\0", length, text).
void collectPresetHeader(const juce::MemoryBlock& file, std::set<std::string>& names)
{
    // The text begins at byte 8, behind the four-byte marker and the four-byte length. A shorter
    // file has no text to collect.
    if (file.getSize() < 8)
        return;
    const char* p = static_cast<const char*>(file.getData());
    collectXmlText(
        juce::String::fromUTF8(
            p + 8, static_cast<int>(std::strlen(p + 8) < file.getSize() - 8 ? std::strlen(p + 8) : file.getSize() - 8)),
        names);
}

// Lowest byte first whatever the machine's own order: 0x01020304 gives the bytes 04 03 02 01.
std::string le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

void addChunkTags(std::set<std::string>& names)
{
    using namespace presets;
    for (int32_t t : {ChunkMagic, ChunkTagInfo, ChunkTagProgram, ChunkTagParameterCache, ChunkTagMulti,
                      ChunkTagMultiParameters, ChunkTagEnd})
        names.insert(le32(t));
    // The explicit lengths take in the closing zero: "version" has seven letters and is entered as
    // eight bytes.
    names.insert(std::string("version", 8));
    names.insert(std::string("XML", 4));
    names.insert(std::string("DATA", 5));
}

// The target's folder has to exist already, so each dictionary is written after a seed for the
// same target. The set is sorted and free of duplicates, so equal names always give the same file.
bool writeDictionary(const juce::File& file, const std::set<std::string>& names)
{
    std::string text = "# libFuzzer dictionary (written by vk_fuzz_juce_seeds)\n";
    int n = 0;
    for (const std::string& s : names)
        text += "kw" + std::to_string(++n) + "=\"" + escaped(s) + "\"\n";
    return file.replaceWithText(text);
}

} // namespace

// Returns false when a step it tracks fails. Failed writes are gathered in ok and the work goes
// on, but without the saved program and patch it stops at once, as later seeds are built from
// them.
bool writeJuceSeeds(const std::string& folderName)
{
    const juce::File root(juce::String::fromUTF8(folderName.c_str()));
    Session& s = session();
    VektariAudioFilter& f = *s.filter;
    bool ok = true;
    auto seed = [&](const char* target, const char* name, const Bytes& bytes) {
        // The write stands before "&& ok", so an earlier failure does not keep the remaining seeds
        // from being written.
        ok = writeBytes(root.getChildFile(target).getChildFile("corpus").getChildFile(name), bytes) && ok;
    };
    juce::MemoryBlock freshState;
    f.getStateInformation(freshState);

    // Preset files: a user program and a user patch saved by the library,
    // the sound's containers, a preferred list.
    std::set<std::string> presetNames;
    addChunkTags(presetNames);
    juce::MemoryBlock programFile, patchFile;
    {
        Library lib(f);
        presets::MorvanePreset* program = lib.upper->saveAsNewPreset("Seed program");
        if (program == nullptr || !program->getPath().loadFileAsData(programFile))
            return false;
        presets::MorvanePreset* patch = lib.multi->saveAsNewPreset("Seed patch");
        if (patch == nullptr || !patch->getPath().loadFileAsData(patchFile))
            return false;
        // Set after the patch's bytes were loaded, so the patch.vmu seed does not carry it. It
        // must be saved before the export, which goes by the project name "Seed".
        patch->setAttribute("Project", "Seed", false);
        ok = lib.multi->savePreset(patch).wasOk() && ok;

        // Projects: the export of that patch and its program, and its
        // inflated stream.
        const juce::File vxe = dataFolder().getChildFile("Seed.vxe");
        ok = presets::exportProject(*lib.multi, "Seed", vxe).wasOk() && ok;
        juce::MemoryBlock packed;
        vxe.loadFileAsData(packed);
        seed("project", "seed-project.vxe", withMode(0, packed));
        // The inflater reads through raw without owning it, so raw is declared first and outlives
        // it. The exported file is a zlib stream, and its inflated content is what mode 1 of
        // projectBody takes.
        juce::MemoryInputStream raw(packed, false);
        juce::GZIPDecompressorInputStream inflater(&raw, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryBlock list;
        inflater.readIntoMemoryBlock(list);
        seed("project", "seed-list", withMode(1, list));
        // A copy, because presetNames holds only the chunk tags so far and gets the header names
        // after this block.
        std::set<std::string> projectNames = presetNames;
        collectPresetHeader(programFile, projectNames);
        collectPresetHeader(patchFile, projectNames);
        ok = writeDictionary(root.getChildFile("project").getChildFile("dictionary"), projectNames) && ok;
        dispatchMessages();
    }
    seed("preset_files", "program.vpr", withMode(0, programFile));
    seed("preset_files", "patch.vmu", withMode(1, patchFile));
    collectPresetHeader(programFile, presetNames);
    collectPresetHeader(patchFile, presetNames);
    juce::MemoryBlock upper, lower, multi;
    {
        // The inner scope ends the streams, which cuts the blocks to the length written, before
        // the seeds are made from them.
        juce::MemoryOutputStream u(upper, false), l(lower, false), m(multi, false);
        ok = f.writeProgramChunk(1, u).wasOk() && f.writeProgramChunk(2, l).wasOk() && f.writeMultiChunk(m).wasOk()
             && ok;
    }
    seed("preset_files", "program-container-upper", withMode(2, upper));
    seed("preset_files", "program-container-lower", withMode(3, lower));
    seed("preset_files", "patch-container", withMode(4, multi));
    {
        const juce::File save = dataFolder().getChildFile("prefs-seed");
        presets::MorvanePreferedPresetManager preferred(0, save);
        // Slots 0 and 3 leave 1 and 2 unset, so the list in the seed has a gap.
        ok = preferred.setPreferred(0, "U_1") && preferred.setPreferred(3, "Seed program") && ok;
        seed("preset_files", "preferred", fileWithMode(5, preferred.getFile()));
    }
    ok = writeDictionary(root.getChildFile("preset_files").getChildFile("dictionary"), presetNames) && ok;

    // Host state: the chunk of a fresh processor (taken before the library
    // work above), the chunk of one with edits, criteria, a map and a page,
    // and each filter manager's record.
    {
        seed("host_state", "state-chunk", withMode(0, freshState));
        juce::MidiBuffer midi;
        // Odd indices get 0.75 and even ones 0.25, so of these four only parameter 40 is set to
        // 0.25.
        for (int index : {3, 17, 40, 101})
            f.setParameter(index, index % 2 == 0 ? 0.25f : 0.75f);
        ok = renderBlock(f, midi, "after the seed's edits").empty() && ok;
        f.getPatchFilterManager()->setCriterionAttribute(0, "Category");
        f.getPatchFilterManager()->setCriterionValues(0, juce::StringArray("Bass", "Lead"));
        f.getUpperFilterManager()->setCriterionAttribute(1, "Author");
        f.getUpperFilterManager()->setCriterionValues(1, juce::StringArray("Seed"));
        f.getMidiManager().getControlManager()->createMap("Seed map"); // the next free id, not 0
        f.setDisplayPage(plugin::displayPageValue(3));
        // The upper layer's edits marked, as the editor marks them: the
        // chunk ends with marks that a restore applies.
        presets::MorvanePresetFilterManager& upper = *f.getUpperFilterManager();
        upper.setModified(upper.getCurrentPreset(), true, true);
        dispatchMessages();
        juce::MemoryBlock state;
        f.getStateInformation(state);
        seed("host_state", "state-chunk-edited", withMode(0, state));
        // In the order of the modes in hostStateBody: index 0, the lower manager, is stored with
        // mode 1, the upper with 2 and the patch with 3.
        presets::MorvanePresetFilterManager* managers[]
            = {f.getLowerFilterManager(), f.getUpperFilterManager(), f.getPatchFilterManager()};
        for (int i = 0; i < 3; ++i) {
            juce::MemoryOutputStream out;
            ok = managers[i]->writeState(out).wasOk() && ok;
            seed("host_state", ("filter-manager-" + std::to_string(i)).c_str(),
                 withMode(static_cast<uint8_t>(i + 1), out.getData(), out.getDataSize()));
        }
        std::set<std::string> names = presetNames;
        // sizeof takes the tag's whole array, including bytes that a string length would stop
        // short of.
        names.insert(std::string(plugin::kModifiedMarksTag, sizeof(plugin::kModifiedMarksTag)));
        ok = writeDictionary(root.getChildFile("host_state").getChildFile("dictionary"), names) && ok;
    }

    // Control maps: a map with a controller and an NRPN, the properties a
    // repository writes, the MIDI settings (the channel) and an old-style
    // mapping with controllers.
    {
        std::set<std::string> names;
        const juce::File folder = dataFolder().getChildFile("control-seed");
        folder.createDirectory();
        plugin::ControlMap map;
        map.id = 3;
        map.assign(1, 7, 12);
        map.assign(2, 1000, 30);
        // Limits are set on one entry each, a minimum for controller 7 and a maximum for NRPN
        // 1000, so the seed shows both kinds of limit.
        map.setMinimum(1, 7, 12, 0.1f);
        map.setMaximum(2, 1000, 30, 0.8f);
        const juce::File mapFile = folder.getChildFile("Seed.xml");
        ok = map.saveToFile(mapFile) && ok;
        seed("control_maps", "map.xml", fileWithMode(0, mapFile));
        collectXmlText(mapFile.loadFileAsString(), names);
        {
            plugin::ControlMapRepository repository;
            repository.folder = folder.getFullPathName();
            repository.loadAll();
            repository.loaded = true;
            ok = repository.saveAll() && ok;
        }
        const juce::File props = folder.getChildFile(plugin::ControlMapRepository::kPropertiesFile);
        seed("control_maps", "configurations.props", fileWithMode(1, props));
        collectXmlText(props.loadFileAsString(), names);
        const juce::File prefs = dataFolder().getChildFile("midi-seed.prefs");
        // The channel is changed only so that the saved settings hold something other than 0, then
        // set back to 0, the value for all channels.
        f.getMidiManager().setMidiChannel(5);
        ok = f.getMidiManager().saveSettings(prefs) && ok;
        f.getMidiManager().setMidiChannel(0);
        seed("control_maps", "midi.prefs", fileWithMode(2, prefs));
        juce::XmlElement old("MorvaneMidiMapping");
        old.setAttribute("channel", 0);
        // 200 lies above 127, the highest controller number MIDI has, so the mapping also holds an
        // entry beyond the ordinary range.
        for (auto [cc, parameter] : {std::pair{1, 20}, std::pair{74, 40}, std::pair{200, 60}}) {
            juce::XmlElement* e = old.createNewChildElement("CC");
            e->setAttribute("cc_number", cc);
            e->setAttribute("param_number", parameter);
        }
        // Kept in a variable because toRawUTF8 points into the string. The byte count leaves out
        // the closing zero, so the seed ends with the text.
        const juce::String oldText = old.toString();
        seed("control_maps", "midi-old-style.prefs", withMode(2, oldText.toRawUTF8(), oldText.getNumBytesAsUTF8()));
        collectXmlNames(old, names);
        // The editor's preferences in each of the framework's three forms.
        const std::pair<juce::PropertiesFile::StorageFormat, const char*> forms[] = {
            {juce::PropertiesFile::storeAsBinary, "plugin.prefs"},
            {juce::PropertiesFile::storeAsCompressedBinary, "plugin-compressed.prefs"},
            {juce::PropertiesFile::storeAsXML, "plugin-xml.prefs"},
        };
        for (auto [format, name] : forms) {
            const juce::File file = dataFolder().getChildFile(name);
            {
                juce::PropertiesFile::Options options;
                options.storageFormat = format;
                // A negative delay turns off saving by timer, so save() below decides when the
                // file is written.
                options.millisecondsBeforeSaving = -1;
                juce::PropertiesFile prefs(file, options);
                prefs.setValue(gui::preferenceKeys::kOldStyleConfigImported, true);
                prefs.setValue(gui::preferenceKeys::kShowPopupOnClick, "no");
                prefs.setValue(gui::preferenceKeys::kPopupDelayTime, 750);
                prefs.setValue(gui::preferenceKeys::kImportExportFolder, "/tmp/projects");
                ok = prefs.save() && ok;
            }
            seed("control_maps", name, fileWithMode(3, file));
        }
        // PROP and CPRP open the binary and the compressed form. PROPERTIES, VALUE, name and val
        // are the tags and attributes of the XML form, and the keys occur in all three.
        for (const char* word : {"PROP", "CPRP", "PROPERTIES", "VALUE", "name", "val",
                                 gui::preferenceKeys::kOldStyleConfigImported, gui::preferenceKeys::kShowPopupOnClick,
                                 gui::preferenceKeys::kPopupDelayTime, gui::preferenceKeys::kImportExportFolder})
            names.insert(word);
        ok = writeDictionary(root.getChildFile("control_maps").getChildFile("dictionary"), names) && ok;
    }

    // The Sound Map's files: a cache and a background as a rebuild writes
    // them (texts with a comma, UTF-8 and the longest length).
    {
        std::vector<soundmap::PresetMapEntry> entries(4);
        const char* names[] = {"Fat Bass", "A,B", "Caf\xc3\xa9 Strings", "Twenty-three bytes long"};
        for (size_t k = 0; k < entries.size(); ++k) {
            entries[k].id = 2001 + static_cast<int64_t>(k);
            entries[k].type = static_cast<int>(3 * k);
            // Spreads the four entries over the width at 0, 341, 682 and 1023, so both edges
            // occur. The types become 0, 3, 6 and 9.
            entries[k].x = 1023.0f * static_cast<float>(k) / 3.0f;
            entries[k].y = 511.5f;
            soundmap::setEntryText(entries[k].name, names[k]);
            soundmap::setEntryText(entries[k].author, k == 2 ? "" : "My Sounds");
        }
        entries[1].flagA = 1;
        const juce::File cache = dataFolder().getChildFile("map-seed.dat");
        const juce::File background = dataFolder().getChildFile("map-seed.png");
        ok = soundmap::writePresetCache(entries, cache.getFullPathName().toStdString()).wasOk() && ok;
        // The cache keeps all four entries. The background is drawn from the first two only, the
        // same limit up to which mapCacheBody renders one.
        entries.resize(2);
        ok = soundmap::writeMapBackground(entries, background.getFullPathName().toStdString()).wasOk() && ok;
        seed("map_files", "presetCache.dat", fileWithMode(0, cache));
        seed("map_files", "mapBackground.png", fileWithMode(1, background));
        // The separators and number pieces suit the text of the cache, the remaining tokens the
        // signature and chunk names of a PNG.
        const std::set<std::string> tokens
            = {",", "\r\n", "\n", "e+02", "e-01", "nan", "inf", "-inf", "IHDR", "IDAT", "IEND", "\x89PNG\r\n\x1a\n"};
        ok = writeDictionary(root.getChildFile("map_files").getChildFile("dictionary"), tokens) && ok;
    }
    return ok;
}

} // namespace vk::fuzz
