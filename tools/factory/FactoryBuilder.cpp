/*
 * Turns checked recipes into a folder of factory presets, places those presets on a map, installs
 * such a folder and compares two of them. Building drives one headless processor: each recipe is
 * laid over the default sound, drained through the kernel and written by the preset writer, then
 * the memories and a stamp computed from the written files follow. The map step needs a finished
 * folder, because it installs it into the process's data folder and starts a second processor
 * there to read the patches. Errors travel as a false result with a message in the caller's
 * string, and the first one ends the work.
 */
#include "tools/factory/FactoryBuilder.h"

#include "tools/factory/HeadlessProcessor.h"

#include "presets/FileReplace.h"
#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreferedPresetManager.h"
#include "presets/MorvanePreset.h"
#include "presets/VektariMultiManager.h"
#include "presets/VektariProgramManager.h"
#include "presets/VektariMultiFilterManager.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapping.h"
#include "gui/soundmap/MapFiles.h"
#include "gui/soundmap/PresetFeatures.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace vk::factory {

namespace {

// The tags serve both savePreset and splitPresetFile, so a changed tag makes folders written
// earlier unreadable to compareLibraries.
constexpr const char* kProgramTag = "VektariProgram";
constexpr const char* kPatchTag = "VektariMulti";

// Recipe text is taken as UTF-8, so accented names and ids survive the step into juce::String.
juce::String str(const std::string& s)
{
    return juce::String::fromUTF8(s.c_str());
}

// Applies recipe settings in order; each must name one slot of the wanted
// layer (0 upper, -1 patch level).
bool applySettings(HeadlessProcessor& processor, const std::vector<Setting>& settings, int layer,
                   const std::string& who, std::string& error)
{
    for (const Setting& s : settings) {
        const int slot = processor.findSlot(str(s.name));
        // The sign is tested first, so parameterLayer gets only real slot indices. Negative
        // answers are told apart in the message alone: -2 means an ambiguous name, the others an
        // unknown one.
        if (slot < 0 || plugin::parameterLayer(slot) != layer) {
            error = who + " line " + std::to_string(s.line) + ": '" + s.name + "' "
                    + (slot == -2   ? "names several slots"
                       : slot < 0   ? "names no slot"
                       : layer == 0 ? "is not an upper-layer slot"
                                    : "is not a patch-level slot");
            return false;
        }
        processor.setSlot(slot, s.value);
    }
    // Drains what the settings posted.
    processor.run(2);
    // This comes after the run, when the posted settings have been drained. Both steps also happen
    // for an empty settings list, which the patch loop relies on for its mode, split and volume.
    processor.refreshCachedValues();
    return true;
}

// Sets one of the slots that a patch recipe has its own fields for. It neither checks the layer
// nor runs the processor; the applySettings call that follows in generateLibrary drains the
// change.
bool setNamedSlot(HeadlessProcessor& processor, const char* name, float value, std::string& error)
{
    const int slot = processor.findSlot(name);
    if (slot < 0) {
        error = std::string("the table has no slot ") + name;
        return false;
    }
    processor.setSlot(slot, value);
    return true;
}

// Writes one preset through the manager's own format. Tag and handler belong together:
// generateLibrary pairs the program tag with the upper chunk and the patch tag with the multi
// chunk. Attributes are a list of pairs, not a map, because a key may occur more than once.
bool savePreset(vk::presets::MorvanePresetManagerInterface* manager, const juce::File& file, const char* tag,
                const std::string& id, const std::string& name,
                const std::vector<std::pair<juce::String, juce::String>>& attributes,
                vk::presets::MorvanePresetChunkInterface* handler, std::string& error)
{
    file.deleteFile();
    // Programs lie in one folder per type, so the first program of a type finds no parent folder
    // yet. createDirectory also succeeds when the folder exists.
    if (!file.getParentDirectory().createDirectory()) {
        error = "cannot create " + file.getParentDirectory().getFullPathName().toStdString();
        return false;
    }
    vk::presets::MorvanePreset preset(manager, file, tag);
    preset.setId(str(id));
    preset.setName(str(name));
    for (const auto& [key, value] : attributes)
        preset.setAttribute(key, value, false);
    const juce::Result r = preset.save(handler);
    if (r.failed()) {
        error = "cannot write " + file.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString();
        return false;
    }
    return true;
}

// The preset files below a folder (relative path -> file), in name order.
std::map<juce::String, juce::File> presetFiles(const juce::File& folder)
{
    // The map sorts by relative path, so the result doesn't depend on the order in which the file
    // system lists the folder.
    std::map<juce::String, juce::File> files;
    // A missing folder counts as an empty one, which lets generateLibrary start in a new output
    // folder.
    if (!folder.isDirectory())
        return files;
    for (const juce::File& f : folder.findChildFiles(juce::File::findFiles, true, "*.vpr;*.vmu"))
        files[f.getRelativePathFrom(folder)] = f;
    return files;
}

// The header block and the inflated payload of a whole preset file.
bool splitPresetFile(const juce::File& file, juce::MemoryBlock& header, juce::MemoryBlock& payload)
{
    juce::MemoryBlock data;
    // The extension decides which tag the file must carry: .vpr is read as a program, anything
    // else as a patch. The payload comes back inflated, so a comparison sees the sound data and
    // not its compressed form.
    const char* tag = file.hasFileExtension("vpr") ? kProgramTag : kPatchTag;
    return vk::presets::readFileCapped(file, vk::presets::MorvanePreset::kMaxFileBytes, data)
           && vk::presets::MorvanePreset::readFileParts(data, tag, header, payload).wasOk();
}

} // namespace

juce::File programFile(const juce::File& library, const ProgramRecipe& program)
{
    // The type is a folder level: type "Bass" with id "b01" gives Bass/b01.vpr below the programs
    // folder. A program whose type changes therefore moves to another path.
    return library.getChildFile(kProgramsFolder).getChildFile(str(program.type)).getChildFile(str(program.id) + ".vpr");
}

juce::File patchFile(const juce::File& library, const PatchRecipe& patch)
{
    return library.getChildFile(kPatchesFolder).getChildFile(str(patch.id) + ".vmu");
}

bool generateLibrary(const Library& library, HeadlessProcessor& processor, const juce::File& out, std::string& error)
{
    // This check and the one for the managers come before the first deletion, so a faulty recipe
    // set leaves the output folder untouched.
    if (!checkLibrary(library, error))
        return false;
    plugin::VektariAudioFilter& filter = processor.filter();
    if (filter.getProgramManager() == nullptr || filter.getPatchManager() == nullptr) {
        error = "the processor has no preset library";
        return false;
    }
    // Presets of recipes that were dropped or renamed would otherwise stay and enter the digest
    // below. The stamp is left in place, since its version is still needed.
    for (const char* sub : {kProgramsFolder, kPatchesFolder})
        for (auto& [name, file] : presetFiles(out.getChildFile(sub)))
            file.deleteFile();

    // Every preset starts from the default sound.
    processor.refreshCachedValues();
    // Both chunks are taken once, before any recipe touches the processor, so it must still hold
    // its default sound here.
    const juce::MemoryBlock defaultProgram = processor.programChunk(1);
    const juce::MemoryBlock defaultMulti = processor.multiChunk();

    for (const ProgramRecipe& p : library.programs) {
        // Reloading both defaults for each program keeps one recipe's settings out of the next, so
        // a file's content doesn't depend on its place in the list.
        processor.readMultiChunk(defaultMulti);
        processor.readProgramChunk(1, defaultProgram);
        if (!applySettings(processor, p.settings, 0, "program " + p.id, error))
            return false;
        // One "Type" pair, then one "Characteristics" pair for each entry: two characteristics
        // make three pairs in all.
        std::vector<std::pair<juce::String, juce::String>> attributes = {{"Type", str(p.type)}};
        for (const std::string& c : p.characteristics)
            attributes.emplace_back("Characteristics", str(c));
        if (!savePreset(filter.getProgramManager(), programFile(out, p), kProgramTag, p.id, p.name, attributes,
                        &filter.getUpperChunk(), error))
            return false;
    }

    for (const PatchRecipe& p : library.patches) {
        processor.readMultiChunk(defaultMulti);
        // A mode other than "Dual" or "Split" becomes 0.
        const int mode = p.mode == "Dual" ? 1 : p.mode == "Split" ? 2 : 0;
        // The slot takes 0 to 1 for three modes, and the half step aims at the middle of a mode's
        // third, away from the borders where rounding could pick a neighbour: mode 0 gives 0.167,
        // Dual 0.5 and Split 0.833.
        if (!setNamedSlot(processor, "MultiMod", (static_cast<float>(mode) + 0.5f) / 3.0f, error))
            return false;
        // The same centring over 128 keys: split key 60 gives 60.5 / 128 = 0.473. Other modes
        // leave the default split key alone.
        if (mode == 2 && !setNamedSlot(processor, "SplitKey", (static_cast<float>(p.split) + 0.5f) / 128.0f, error))
            return false;
        // A negative level means that the recipe gives none, and the default volume stays.
        if (p.level >= 0.0f && !setNamedSlot(processor, "Volume", p.level, error))
            return false;
        // The recipe's free settings come last, so one that names the mode, split or volume slot
        // overrides the value set above.
        if (!applySettings(processor, p.settings, -1, "patch " + p.id, error))
            return false;
        const std::vector<std::pair<juce::String, juce::String>> attributes
            = {{"Mode", str(p.mode)}, {"Program1", str(p.program1)}, {"Program2", str(p.program2)}};
        if (!savePreset(filter.getPatchManager(), patchFile(out, p), kPatchTag, p.id, p.name, attributes,
                        &filter.getMultiChunk(), error))
            return false;
    }

    const juce::File memories = out.getChildFile(kMemoriesFile);
    memories.deleteFile();
    {
        // A memory's number is its position in the recipe list, counted from 0. The manager's
        // scope ends before the file is read back for the digest.
        vk::presets::MorvanePreferedPresetManager preferred(1, out);
        for (size_t slot = 0; slot < library.memories.size(); ++slot)
            if (!preferred.setPreferred(static_cast<int>(slot), str(library.memories[slot]))) {
                error = "cannot write " + memories.getFullPathName().toStdString();
                return false;
            }
    }
    // The stamp, from what was written.
    juce::MemoryBlock memoriesData;
    memories.loadFileAsData(memoriesData);
    const juce::File stampFile = out.getChildFile(presets::kFactoryStampFile);
    // The digest is computed from the files on disk, so this must follow the last preset and
    // memory write. Version 1 stands unless an older stamp can be read.
    presets::FactoryStamp stamp{1, presets::factoryLibraryDigest(presets::readFactoryPresets(out), memoriesData)};
    juce::MemoryBlock oldData;
    presets::FactoryStamp old;
    // With an old stamp of version 4, an equal digest keeps 4 and a different one gives 5, so
    // rebuilding unchanged recipes doesn't raise the version.
    if (stampFile.loadFileAsData(oldData) && presets::parseFactoryStamp(oldData, old))
        stamp.version = old.digest == stamp.digest ? old.version : old.version + 1;
    // The stamp is written last: a run that fails earlier leaves the old one, and the next full
    // run counts on from it.
    if (presets::writeFileReplacing(stampFile, presets::makeFactoryStamp(stamp)).failed()) {
        error = "cannot write " + stampFile.getFullPathName().toStdString();
        return false;
    }
    // Back to the default sound.
    processor.readMultiChunk(defaultMulti);
    processor.readProgramChunk(1, defaultProgram);
    return true;
}

bool generateFactoryMap(const juce::File& library, std::string& error)
{
    const juce::File productFolder = presets::MorvaneFindFolder::getInstance()->getProductFolder();
    const juce::File map = library.getChildFile(presets::kFactoryMapFile);
    map.deleteFile(); // not installed with the library below
    // Presets left from an earlier run would be read along with the library and get points on the
    // map.
    productFolder.getChildFile("Save").deleteRecursively();
    if (!installLibrary(library, productFolder, error))
        return false;
    std::vector<soundmap::PresetMapEntry> entries;
    {
        // The processor is created after the install, so it starts with the presets in place, and
        // its block closes before the data folder is cleared.
        HeadlessProcessor processor;
        plugin::VektariAudioFilter& filter = processor.filter();
        if (filter.getPatchFilterManager() == nullptr) {
            error = "the processor has no preset library";
            return false;
        }
        soundmap::VektariSoundMapAdapter adapter(*filter.getPatchFilterManager(), filter, nullptr);
        soundmap::FeatureList features;
        // The builder calls back with a patch id, and the callback loads and reads that patch. The
        // one-block run then drains the load's messages before the next patch is loaded; without
        // it they would pile up in the kernel's queue.
        soundmap::buildPresetFeatures(entries, adapter, features, [&](int64_t id) {
            std::optional<soundmap::PatchReading> reading = soundmap::loadAndReadPatch(adapter, id);
            processor.run(1); // the load's kernel messages, as a host's next block takes them
            return reading;
        });
        std::vector<soundmap::MapPoint> points;
        soundmap::CMDSScalerEngine().scale(points, features);
        // Points and entries are matched by index, and the shorter list sets the limit.
        for (size_t k = 0; k < entries.size() && k < points.size(); ++k) {
            entries[k].x = points[k].x;
            entries[k].y = points[k].y;
        }
    }
    // The data folder empty again, as it was found.
    productFolder.getChildFile("Save").deleteRecursively();
    // Tested only after the clean-up, so this error also leaves the data folder emptied. The
    // entries are declared outside the processor's block and outlive it.
    if (entries.empty()) {
        error = "the library has no patch for the map";
        return false;
    }
    if (const juce::Result r = soundmap::writePresetCache(entries, map.getFullPathName().toStdString()); r.failed()) {
        error = "cannot write " + map.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString();
        return false;
    }
    return true;
}

bool installLibrary(const juce::File& source, const juce::File& productFolder, std::string& error,
                    const std::function<void(const std::string&)>& log)
{
    presets::FactoryLibrary library;
    // The presets are installed only after the whole source has been read, and the map only after
    // the presets succeeded.
    if (!presets::readFactoryLibrary(source, library, error)
        || !presets::installFactoryLibrary(library, productFolder, error, log))
        return false;
    const juce::File save = productFolder.getChildFile("Save");
    switch (presets::installFactoryMap(library.map, save, error)) {
    case presets::FactoryMapInstall::Failed:
        return false;
    case presets::FactoryMapInstall::Installed:
        if (log)
            log("installed the Sound Map into "
                + save.getChildFile(presets::kFactoryMapFile).getFullPathName().toStdString());
        break;
    // A kept map counts as success, without a log line.
    case presets::FactoryMapInstall::Kept:
        break;
    }
    return true;
}

std::string compareLibraries(const juce::File& a, const juce::File& b)
{
    std::map<juce::String, juce::File> fa, fb;
    for (const char* sub : {kProgramsFolder, kPatchesFolder}) {
        // The subfolder goes into the key, so equal relative names under programs and patches stay
        // apart and the message shows which one is meant.
        for (auto& [name, file] : presetFiles(a.getChildFile(sub)))
            fa[juce::String(sub) + "/" + name] = file;
        for (auto& [name, file] : presetFiles(b.getChildFile(sub)))
            fb[juce::String(sub) + "/" + name] = file;
    }
    // Both directions are checked before any content. After that the two key sets are equal, so
    // fb[name] in the loop below finds an existing entry and never adds an empty one.
    for (auto& [name, file] : fa)
        if (fb.count(name) == 0)
            return name.toStdString() + " only in " + a.getFullPathName().toStdString();
    for (auto& [name, file] : fb)
        if (fa.count(name) == 0)
            return name.toStdString() + " only in " + b.getFullPathName().toStdString();
    for (auto& [name, file] : fa) {
        juce::MemoryBlock ha, pa, hb, pb;
        if (!splitPresetFile(file, ha, pa) || !splitPresetFile(fb[name], hb, pb))
            return name.toStdString() + ": not a readable preset file";
        if (ha != hb)
            return name.toStdString() + ": headers differ";
        if (pa != pb)
            return name.toStdString() + ": payloads differ";
    }
    juce::MemoryBlock ma, mb;
    if (!a.getChildFile(kMemoriesFile).loadFileAsData(ma) || !b.getChildFile(kMemoriesFile).loadFileAsData(mb)
        || ma != mb)
        return std::string(kMemoriesFile) + " differs or is missing";
    juce::MemoryBlock mapA, mapB;
    const juce::File fileA = a.getChildFile(presets::kFactoryMapFile), fileB = b.getChildFile(presets::kFactoryMapFile);
    // The map is optional: two folders without one are equal here, while a map on one side only is
    // a difference.
    if (fileA.exists() != fileB.exists()
        || (fileA.exists() && (!fileA.loadFileAsData(mapA) || !fileB.loadFileAsData(mapB) || mapA != mapB)))
        return std::string(presets::kFactoryMapFile) + " differs or is missing";
    juce::MemoryBlock ta, tb;
    presets::FactoryStamp sa, sb;
    // Versions are left out on purpose of equality: stamps 3 and 7 with the same digest count as
    // equal.
    if (!a.getChildFile(presets::kFactoryStampFile).loadFileAsData(ta) || !presets::parseFactoryStamp(ta, sa)
        || !b.getChildFile(presets::kFactoryStampFile).loadFileAsData(tb) || !presets::parseFactoryStamp(tb, sb)
        || sa.digest != sb.digest)
        return std::string(presets::kFactoryStampFile) + " differs (another digest) or is missing";
    return {};
}

std::string listParameters(HeadlessProcessor& processor)
{
    plugin::VektariAudioFilter& filter = processor.filter();
    plugin::ParameterMapping* table = filter.getParameterTable();
    std::string text;
    if (table == nullptr)
        return text;
    // The lock is held over the whole loop, so values and their texts come from one state of the
    // model.
    std::lock_guard<std::recursive_mutex> lock(filter.getModelLock());
    for (int i = 0; i < table->count(); ++i) {
        // Skipped slots leave gaps in the printed numbers, which remain true table indices.
        if (table->mapperAt(i) == nullptr)
            continue;
        char line[256];
        std::snprintf(line, sizeof line, "%4d %-10s %-40s %.4f %s\n", i, table->getShortName(i).toRawUTF8(),
                      table->getLongName(i).toRawUTF8(), static_cast<double>(table->getValue(i)),
                      table->getValueText(i).toRawUTF8());
        text += line;
    }
    return text;
}

} // namespace vk::factory
