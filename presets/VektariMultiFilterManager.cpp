/*
 * Ties a patch to the programs held by a lower and an upper filter manager. Control runs both
 * ways: selecting a patch loads its programs into the layers, while notices from the layers write
 * a newly chosen program or a modified mark back into the current patch. The last-program pointers
 * tell these directions apart, so they must be set before a layer is told to select. Saving, state
 * records, project import and project deletion work on the patch and its programs together under
 * the manager's lock. Play mode changes instead try the lock and wait on a timer when it is taken.
 */
#include "presets/VektariMultiFilterManager.h"

#include "presets/FileNames.h"

#include <cmath>
#include <utility>

namespace vk::presets {
namespace {

// A missing attribute and an empty one both come back as an empty string, so callers need no
// separate test.
juce::String firstValueOf(const MorvanePreset& preset, const juce::String& key)
{
    const auto it = preset.getAttributes().find(key);
    return it != preset.getAttributes().end() ? it->second : juce::String();
}

} // namespace

VektariMultiFilterManager::VektariMultiFilterManager(MorvanePresetFilterManager* lower,
                                                     MorvanePresetFilterManager* upper)
    : lower_(lower),
      upper_(upper)
{
    if (lower_ != nullptr)
        lower_->addListener(this);
    if (upper_ != nullptr)
        upper_->addListener(this);
    setSortOrder("Mode", 0);
}

VektariMultiFilterManager::~VektariMultiFilterManager()
{
    if (lower_ != nullptr)
        lower_->removeListener(this);
    if (upper_ != nullptr)
        upper_->removeListener(this);
}

void VektariMultiFilterManager::addListener(MorvanePresetFilterManagerListener* listener)
{
    const Lock guard = lock();
    MorvanePresetFilterManager::addListener(listener);
    lower_->addListener(listener);
    upper_->addListener(listener);
}

void VektariMultiFilterManager::removeListener(MorvanePresetFilterManagerListener* listener)
{
    const Lock guard = lock();
    MorvanePresetFilterManager::removeListener(listener);
    lower_->removeListener(listener);
    upper_->removeListener(listener);
}

void VektariMultiFilterManager::holdNotices()
{
    MorvanePresetFilterManager::holdNotices();
    for (MorvanePresetFilterManager* layer : {lower_, upper_})
        if (layer != nullptr)
            layer->holdNotices();
}

void VektariMultiFilterManager::releaseNotices()
{
    // Releases in the reverse order of holdNotices: the layers go first while this manager's own
    // notices are still held, and its own hold ends last.
    for (MorvanePresetFilterManager* layer : {lower_, upper_})
        if (layer != nullptr)
            layer->releaseNotices();
    MorvanePresetFilterManager::releaseNotices();
}

void VektariMultiFilterManager::getResultNames(juce::StringArray& names)
{
    const Lock guard = lock();
    // The list is brought up to date first, so the names match results_ entry by entry.
    if (resultsStale_)
        rebuildResults();
    MorvanePreset* current = getCurrentPreset();
    const bool modified = isModified();
    for (MorvanePreset* p : results_) {
        const juce::String mode = firstValueOf(*p, "Mode");
        // A modified current patch "Pad" in "Dual" mode is listed as "d: Pad*". A mode outside the
        // three known ones gets no prefix.
        const juce::String prefix = mode == "Whole" ? "w: " : mode == "Dual" ? "d: " : mode == "Split" ? "s: " : "";
        names.add(prefix + p->getName() + (p == current && modified ? "*" : ""));
    }
}

void VektariMultiFilterManager::rebuildResults()
{
    const Lock guard = lock();
    // The program index comes first because VektariMultiManager::collectIdsWithValue also finds
    // patches through their programs, and would otherwise search outdated program values.
    if (VektariMultiManager* multis = patches(); multis != nullptr && multis->getProgramManager() != nullptr)
        multis->getProgramManager()->rebuildIndex();
    MorvanePresetFilterManager::rebuildResults();
}

// Loads the layers first and makes the patch current afterwards. While the layers load, current_
// is still the previous patch, so each last-program pointer is set before its layer selects:
// presetFilterManagerMessage then finds the layer's program equal to the pointer and does not
// write it into the previous patch. The second argument is ignored; the layers are forced in
// either case.
void VektariMultiFilterManager::selectPreset(MorvanePreset* patch, bool)
{
    const Lock guard = lock();
    if (patch != nullptr) {
        MorvanePreset* p = lower_->getPresetById(firstValueOf(*patch, "Program2"));
        lastLowerProgram_ = p;
        lower_->selectPreset(p, true);
        MorvanePreset* q = upper_->getPresetById(firstValueOf(*patch, "Program1"));
        lastUpperProgram_ = q;
        upper_->selectPreset(q, true);
    }
    // Selecting the current patch again reloads its two programs, which drops what was chosen in
    // the layers, but the patch itself is not selected a second time.
    if (patch == current_)
        return;
    selectPresetBase(patch, true);
}

MorvanePreset* VektariMultiFilterManager::createNewPreset()
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return nullptr;
    MorvanePreset* patch = manager_->createFromDefault(manager_->getNewPresetName());
    if (patch == nullptr)
        return nullptr;
    // Selected before its attributes are set, so the patch is already current when the changes
    // below are notified. The header is rewritten last, to take in both program ids and the mode.
    selectPreset(patch, false);
    patch->setAttribute("Program2", lower_->getManager()->getDefaultPreset()->getId(), true);
    patch->setAttribute("Program1", upper_->getManager()->getDefaultPreset()->getId(), true);
    patch->setAttribute("Mode", "Whole", true);
    patch->rewriteHeader();
    return patch;
}

juce::Result VektariMultiFilterManager::savePreset(MorvanePreset* patch)
{
    if (patch == nullptr)
        return juce::Result::fail("no patch to save");
    const Lock guard = lock();
    // A factory patch is refused before its programs are written into it.
    if (!patch->isUserPreset())
        return MorvanePresetFilterManager::savePreset(patch);
    // The layers decide here, not the ids the patch held before: the lower layer's program goes to
    // "Program2" and the upper one's to "Program1", the same pairing selectPreset loads.
    patch->setAttribute("Program2", lower_->getCurrentPreset()->getId(), true);
    patch->setAttribute("Program1", upper_->getCurrentPreset()->getId(), true);
    return MorvanePresetFilterManager::savePreset(patch);
}

void VektariMultiFilterManager::adoptSavedPreset(MorvanePreset* patch)
{
    if (patch == nullptr)
        return;
    const Lock guard = lock();
    // The patch names the programs the layers hold: nothing is loaded.
    lastLowerProgram_ = lower_->getCurrentPreset();
    // Both pointers now match the layers, so a later selection notice for these same programs is
    // not mistaken for a new choice and written back into the patch.
    lastUpperProgram_ = upper_->getCurrentPreset();
    MorvanePresetFilterManager::adoptSavedPreset(patch);
    // A layer whose edits were not saved still differs from the patch.
    if (lower_->isModified() || upper_->isModified())
        setModified(patch, true, true);
}

bool VektariMultiFilterManager::layersPlaySameProgram()
{
    const Lock guard = lock();
    MorvanePreset* lowerProgram = lower_->getCurrentPreset();
    MorvanePreset* upperProgram = upper_->getCurrentPreset();
    // The ids are compared first because the sound comparison has to write out both programs in
    // full.
    if (lowerProgram == nullptr || upperProgram == nullptr || lowerProgram->getId() != upperProgram->getId())
        return false;
    // Equal ids are not enough: the two layers can hold the same program while one of them carries
    // edits of its own. Comparing the written bytes finds that difference.
    return liveSound(*lower_) == liveSound(*upper_);
}

juce::MemoryBlock VektariMultiFilterManager::liveSound(MorvanePresetFilterManager& layer)
{
    juce::MemoryOutputStream out;
    MorvanePreset* program = layer.getCurrentPreset();
    if (program == nullptr || program->writeData(layer.getHandler(), out).failed())
        return {};
    return out.getMemoryBlock();
}

int VektariMultiFilterManager::getModifiedMarks()
{
    const Lock guard = lock();
    // The marks are separate bits that can be combined: a modified patch with a modified upper
    // layer gives 1 + 4 = 5.
    return (isModified() ? kPatchMark : 0) | (lower_->isModified() ? kLowerMark : 0)
           | (upper_->isModified() ? kUpperMark : 0);
}

void VektariMultiFilterManager::restoreModifiedMarks(int marks)
{
    const Lock guard = lock();
    lower_->setModified(lower_->getCurrentPreset(), (marks & kLowerMark) != 0, true);
    upper_->setModified(upper_->getCurrentPreset(), (marks & kUpperMark) != 0, true);
    // The patch mark must be restored last. Marking a layer modified can reach
    // presetFilterManagerMessage, which marks the patch as well; with marks = 2 (lower only), this
    // final call clears the patch mark again.
    setModified(getCurrentPreset(), (marks & kPatchMark) != 0, true);
}

juce::Result VektariMultiFilterManager::readState(juce::InputStream& in)
{
    const Lock guard = lock();
    if (const juce::Result r = MorvanePresetFilterManager::readState(in); r.failed())
        return r;
    // The records follow one another in the stream in the order writeState uses. After a failed
    // record the position of the next one is unknown, so reading stops there.
    if (const juce::Result r = lower_->readState(in); r.failed())
        return r;
    return upper_->readState(in);
}

juce::Result VektariMultiFilterManager::writeState(juce::OutputStream& out)
{
    const Lock guard = lock();
    if (const juce::Result r = MorvanePresetFilterManager::writeState(out); r.failed())
        return r;
    if (const juce::Result r = lower_->writeState(out); r.failed())
        return r;
    return upper_->writeState(out);
}

juce::Result VektariMultiFilterManager::writePresetList(const MorvanePresetManager::IdSet& ids, juce::OutputStream& out)
{
    const Lock guard = lock();
    if (const juce::Result r = MorvanePresetFilterManager::writePresetList(ids, out); r.failed())
        return r;
    // One program list serves both layers. The ids form a set, so a program used by several
    // patches, or by both layers of one patch, is written once.
    return upper_->writePresetList(collectUsedUserPrograms(ids), out);
}

juce::Array<MorvanePreset*> VektariMultiFilterManager::readPresetList(juce::InputStream& in,
                                                                      const juce::String& projectName)
{
    importProjectStream(in, projectName);
    return {};
}

juce::String VektariMultiFilterManager::makeProjectFolderName(const juce::String& name)
{
    juce::String legal = makeLegalFileName(name);
    // A leading "~" is not a legal component here; "Factory" and "User" as a
    // folder inside "User" would make the presets below it look factory (or
    // top-level user) ones to the folder scan.
    if (legal.startsWithChar('~'))
        legal = "_" + legal.substring(1);
    if (legal.equalsIgnoreCase("Factory") || legal.equalsIgnoreCase("User"))
        legal << "_";
    // Room for the "_<n>" that makes it unique.
    while (legal.getNumBytesAsUTF8() > static_cast<size_t>(kMaxFileComponentBytes - 12))
        legal = legal.dropLastCharacters(1);
    // Cutting the name to length can leave a space or dot at its end, so the trim comes after the
    // cut. If nothing remains, the name becomes "Untitled".
    legal = legal.trimCharactersAtEnd(" .");
    return legal.isEmpty() ? juce::String("Untitled") : legal;
}

juce::Result VektariMultiFilterManager::importProjectStream(juce::InputStream& in, const juce::String& projectName,
                                                            juce::String* projectOut)
{
    const Lock guard = lock();
    VektariMultiManager* multis = patches();
    if (multis == nullptr)
        return juce::Result::fail("patch filter manager not attached");
    const juce::String project = multis->makeUniqueProjectName(makeProjectFolderName(projectName));
    // Tested after the name was made unique, because the added number lengthens it and the final
    // form is the one used as a folder.
    if (!isLegalFileComponent(project))
        return juce::Result::fail("no folder name for the project \"" + projectName + "\"");
    PresetListEntries patchList;
    PresetListEntries programList;
    juce::Result r = parsePresetList(in, patchList);
    // The program list starts where the patch list ends in the same stream, so it can be parsed
    // only after the first list succeeded. Neither list is imported until both have parsed.
    if (r.wasOk())
        r = upper_->parsePresetList(in, programList);
    if (r.failed()) {
        multis->rebuildIndex();
        return r;
    }

    const juce::Array<MorvanePreset*> imported = importPresetList(patchList, project);
    if (!imported.isEmpty()) {
        // Maps the id a program had in the project file to the id it received on import. Without
        // it the imported patches would still name ids from the exporting library, which may
        // belong to other programs here.
        std::map<juce::String, juce::String> programIds;
        upper_->importPresetList(programList, project, &programIds);
        for (MorvanePreset* patch : imported) {
            patch->setAttribute("Project", project, true);
            // Exactly the id the program was exported with: U_1 never
            // matches U_12.
            for (const char* key : {"Program2", "Program1"}) {
                // With an entry from "U_1" to "U_7", a patch naming "U_1" now names "U_7". An id
                // without an entry, such as that of a program outside the list, stays as it is,
                // and so does an id that did not change.
                const auto it = programIds.find(firstValueOf(*patch, key));
                if (it != programIds.end() && it->second != it->first)
                    patch->setAttribute(key, it->second, true);
            }
            // Follows all attribute changes, so the header carries the new project name and
            // program ids. The modified mark is cleared after that, leaving the imported patch
            // unmodified.
            patch->rewriteHeader();
            patch->setModified(false);
        }
    }
    // The project name and program ids changed after the patches were imported, so the index is
    // built again from their final values.
    multis->rebuildIndex();
    if (projectOut != nullptr)
        *projectOut = project;
    return juce::Result::ok();
}

juce::Array<MorvanePreset*> VektariMultiFilterManager::getMultisUsingProgram(const MorvanePreset* program,
                                                                             const MorvanePreset* leftOut)
{
    const Lock guard = lock();
    VektariMultiManager* multis = patches();
    return multis != nullptr ? multis->getMultisUsingProgram(program, leftOut) : juce::Array<MorvanePreset*>();
}

// Looks at both program ids whatever the mode is, so the unheard "Program2" of a "Whole" patch is
// collected too and travels with an exported project. Factory programs are left out.
MorvanePresetManager::IdSet VektariMultiFilterManager::collectUsedUserPrograms(const MorvanePresetManager::IdSet& ids)
{
    const Lock guard = lock();
    MorvanePresetManager::IdSet programs;
    if (manager_ == nullptr)
        return programs;
    for (const juce::String& id : ids) {
        MorvanePreset* patch = manager_->getPresetById(id);
        const juce::String lowerId = firstValueOf(*patch, "Program2");
        if (lower_->getPresetById(lowerId)->isUserPreset())
            programs.insert(lowerId);
        const juce::String upperId = firstValueOf(*patch, "Program1");
        if (upper_->getPresetById(upperId)->isUserPreset())
            programs.insert(upperId);
    }
    return programs;
}

void VektariMultiFilterManager::deleteProject(const juce::String& project)
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return;
    manager_->rebuildIndex();
    MorvanePresetManager::IdSet ids;
    manager_->collectIdsWithValue("Project", project, ids);
    MorvanePresetManager::IdSet programs = collectUsedUserPrograms(ids);
    for (const juce::String& id : ids)
        if (MorvanePreset* patch = manager_->getPresetById(id); patch->isUserPreset())
            manager_->deletePreset(patch);
    MorvanePresetManager::IdSet remaining;
    // Gathered after the deletions, so that the project's own patches do not protect their
    // programs.
    manager_->collectIdsWithValue("Fact_User", "User", remaining);
    for (const juce::String& id : remaining) {
        MorvanePreset* patch = manager_->getPresetById(id);
        // Ids still in use are taken out of the set of programs to delete. Suppose the project
        // used U_3 and U_4, and a remaining "Whole" patch has U_3 as "Program1" and U_4 as
        // "Program2": U_3 is kept and U_4 is deleted. In "Dual" or "Split" mode both would be
        // kept.
        programs.erase(firstValueOf(*patch, "Program1"));
        if (firstValueOf(*patch, "Mode") != "Whole")
            programs.erase(firstValueOf(*patch, "Program2"));
    }
    // The ids come from both layers but are deleted through the lower layer's manager, so both
    // filter managers have to work on the same program manager.
    MorvanePresetManager* programManager = lower_->getManager();
    for (const juce::String& id : programs)
        programManager->deletePreset(lower_->getPresetById(id));
    lower_->markResultsStale();
    markResultsStale();
}

void VektariMultiFilterManager::parameterChanged(int id, float value)
{
    // A value that is not finite cannot be turned into an integer with a defined result.
    if (!std::isfinite(value))
        return;
    if (id == 971) {
        // Splits 0 to 1 into three equal parts: 0.2 gives 0.6 and mode 0, 0.5 gives 1.5 and mode
        // 1, and 1.0 gives 3, which the outer limit lowers to 2. The inner limit keeps the product
        // small enough for the integer conversion. A newer mode overwrites one still waiting.
        waitingMode_ = juce::jlimit(0, 2, static_cast<int>(juce::jlimit(-1.0f, 4.0f, value) * 3.0f));
        applyWaitingPlayMode();
    } else if (id == 1016) {
        // The shown layer is the message thread's own: no lock.
        shownLayer_ = juce::jlimit(0, 1, static_cast<int>(juce::jlimit(-1.0f, 4.0f, value) * 2.0f));
        // Two halves this time: 0.49 gives layer 0 and 0.5 gives layer 1.
        post(PresetMsgLayerChanged, shownLayer_, nullptr);
    }
}

void VektariMultiFilterManager::applyWaitingPlayMode()
{
    if (waitingMode_ < 0) {
        modeRetry_.stopTimer();
        return;
    }
    // Without a manager there is nothing to lock, and the empty guard lets the code go on.
    // Otherwise the lock is only tried, and the mode stays in waitingMode_ when that fails.
    Lock guard = manager_ != nullptr ? Lock(manager_->getLock(), std::try_to_lock) : Lock();
    if (manager_ != nullptr && !guard.owns_lock()) {
        // Starting a running timer would begin its interval afresh, so a quick run of mode changes
        // could keep pushing the next try back.
        if (!modeRetry_.isTimerRunning())
            modeRetry_.startTimer(kModeRetryMs);
        return;
    }
    modeRetry_.stopTimer();
    // Cleared before it is applied, so a call that arrives while the attribute is being set finds
    // no mode waiting and does not apply it twice.
    const int mode = std::exchange(waitingMode_, -1);
    applyPlayMode(mode);
}

void VektariMultiFilterManager::applyPlayMode(int mode)
{
    static const char* const names[] = {"Whole", "Dual", "Split"};
    MorvanePreset* patch = getCurrentPreset();
    // An unchanged mode is not written, so repeating the same play mode leaves the patch
    // untouched. The index relies on the limit in parameterChanged, which keeps mode between 0 and
    // 2.
    if (patch != nullptr && firstValueOf(*patch, "Mode") != names[mode])
        patch->setAttribute("Mode", names[mode], true);
}

void VektariMultiFilterManager::presetFilterManagerMessage(int type, int int1, int, void*)
{
    const Lock guard = lock();
    MorvanePreset* patch = getCurrentPreset();
    if (patch == nullptr)
        return;
    if (type == PresetMsgSelected && (int1 == 0 || int1 == 1)) {
        MorvanePresetFilterManager* layer = int1 == 0 ? lower_ : upper_;
        MorvanePreset*& last = int1 == 0 ? lastLowerProgram_ : lastUpperProgram_;
        MorvanePreset* p = layer->getCurrentPreset();
        // Separates a program chosen in the layer from one that selectPreset loaded, whose pointer
        // already matches. If the lower layer moves from U_3 to U_5, the pointer becomes U_5 and
        // the patch's "Program2" is set to "U_5"; a repeated notice then does nothing.
        if (p != nullptr && p != last) {
            last = p;
            patch->setAttribute(int1 == 0 ? "Program2" : "Program1", p->getId(), true);
        }
    } else if (type == PresetMsgModified) {
        // Layer edits can set the patch's mark here but not clear it: a layer that becomes
        // unmodified leaves the patch marked, since its own attributes may still have changed.
        if (lower_->isModified())
            setModified(patch, true, true);
        if (upper_->isModified())
            setModified(patch, true, true);
    }
}

} // namespace vk::presets
