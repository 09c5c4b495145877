/*
 * Saves the current patch, in place or as a copy, together with the programs its layers play. Each
 * layer's program is written before the patch, because the patch file names the programs held at
 * that moment. A SaveSession travels through the commands and panels: it records which program was
 * written with which sound, so that two layers sharing both end up with one file, and it gathers
 * failures. Those are shown as alerts after the dialogs have closed. The panels share one save
 * choice, whose storeChoice does the writing when OK is pressed.
 */
#include "gui/presets/VektariPatchSave.h"

#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/OfferedValues.h"

#include "presets/MorvanePresetFilterManager.h"
#include "presets/VektariMultiFilterManager.h"

#include <algorithm>
#include <set>

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;
using vk::presets::MorvanePresetFilterManager;
using vk::presets::VektariMultiFilterManager;

const char* const kFactoryText
    = "This program is used by the current patch. It cannot be saved because it is a factory program.";
// The two halves go around the names of the patches, so that two of them read "...other patches:
// A, B. Saving it now...". The save choice has its own wording without names, for where no list is
// at hand.
const char* const kSharedTextStart = "Be careful! This program is also used by some other patches: ";
const char* const kSharedTextEnd = ". Saving it now may alter these patches. Unless, you know exactly what you are "
                                   "doing, we would recommend that you make a \"Save As\" instead.";
const char* const kChoiceWarning
    = "Be careful! This program is also used by some other patches. Saving it now may alter the patch which are "
      "also using this program. Unless, you know exactly what you are doing, we would recommend that you make a "
      "\"Save As\" instead.";

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

// A read-only message: multi-line, wrapped, no caret.
std::unique_ptr<juce::TextEditor> messageEditor(const juce::String& text)
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setReadOnly(true);
    editor->setCaretVisible(false);
    editor->setMultiLine(true, true);
    editor->setText(text, true);
    return editor;
}

std::unique_ptr<juce::Label> label(const juce::String& name, const juce::String& text, bool grey)
{
    auto l = std::make_unique<juce::Label>(name, text);
    if (grey)
        l->setColour(juce::Label::textColourId, VektariLookAndFeel::getInstance().greyColour);
    return l;
}

// Records a failed save.
void note(SaveFailures* failures, const MorvanePreset* preset, const juce::Result& result)
{
    // Successful results are ignored, so callers can pass every result without testing it. Without
    // a list the failure is dropped, and a null preset is recorded under an empty name.
    if (failures != nullptr && result.failed())
        failures->push_back({preset != nullptr ? preset->getName() : juce::String(), result.getErrorMessage()});
}

SaveFailures* failuresOf(SaveSession* session)
{
    // A missing session gives a missing list, which note accepts, so saving also works without a
    // session.
    return session != nullptr ? &session->failures : nullptr;
}

// InPlace and AsCopy limit a search to records made in that way. Either is for a layer that takes
// whatever file already holds its sound.
enum class Written { InPlace, AsCopy, Either };

// What the session wrote from the program with this sound, in that way.
const SaveSession::Written* findWritten(const SaveSession* session, const MorvanePreset& source,
                                        const juce::MemoryBlock& sound, Written how)
{
    if (session == nullptr)
        return nullptr;
    for (const SaveSession::Written& w : session->written) {
        // A record counts as in place when the written program has the id of its source; a copy is
        // told apart by having an id of its own.
        const bool inPlace = w.program->getId() == w.sourceId;
        if (w.sourceId == source.getId() && w.sound == sound
            && (how == Written::Either || inPlace == (how == Written::InPlace)))
            return &w;
    }
    return nullptr;
}

// Whether the session saved the program in place with another sound.
bool savedInPlaceWithOtherSound(const SaveSession* session, const MorvanePreset& source, const juce::MemoryBlock& sound)
{
    if (session == nullptr)
        return false;
    // Only an in-place record points at the source object itself. If one layer saved P with sound
    // A, a layer holding P with sound B gets true here, and one holding P with sound A gets false.
    for (const SaveSession::Written& w : session->written)
        if (w.sourceId == source.getId() && w.program == &source && w.sound != sound)
            return true;
    return false;
}

void remember(SaveSession* session, const MorvanePreset& source, juce::MemoryBlock sound, MorvanePreset* program)
{
    // The record is filed under the id of the program the layer held before the save. The other
    // layer still holds that program, so this is the id it will search with.
    if (session != nullptr && program != nullptr)
        session->written.push_back({source.getId(), std::move(sound), program});
}

// The layer takes the file written before: the program itself (now saved
// with this sound) or the copy.
void takeWritten(MorvanePresetFilterManager& layer, MorvanePreset* program)
{
    // With the program saved in place, the layer already holds the right object and only its
    // modified mark is cleared. With a copy, the layer has to move over to another object.
    if (program == layer.getCurrentPreset())
        layer.setModified(program, false, true);
    else
        layer.adoptSavedPreset(program);
}

// When the session already wrote the layer's program with its live sound
// (in any way), the layer takes that file; true then.
bool followWritten(MorvanePresetFilterManager& layer, const SaveSession* session)
{
    MorvanePreset* program = layer.getCurrentPreset();
    // With an empty record there is nothing to compare, so the live sound is not even fetched.
    if (program == nullptr || session == nullptr || session->written.empty())
        return false;
    // The sound is compared as well as the program: two layers can hold one program with different
    // edits, and then the file written for one is wrong for the other.
    const SaveSession::Written* w
        = findWritten(session, *program, VektariMultiFilterManager::liveSound(layer), Written::Either);
    if (w == nullptr)
        return false;
    takeWritten(layer, w->program);
    return true;
}

// A copy of the preset in the user folder, or null (noted) when none could
// be made.
MorvanePreset* duplicate(MorvanePresetFilterManager* filterManager, MorvanePreset* preset, SaveFailures* failures)
{
    // A missing filter manager, manager or preset ends in the same null and the same noted failure
    // as a copy that could not be made, so callers test only the result.
    vk::presets::MorvanePresetManager* manager = filterManager != nullptr ? filterManager->getManager() : nullptr;
    MorvanePreset* copy = manager != nullptr && preset != nullptr ? manager->duplicatePreset(preset) : nullptr;
    if (copy == nullptr)
        note(failures, preset, juce::Result::fail("no copy could be made in the user folder"));
    return copy;
}

// The panel at its width, or wider where the names it shows need it, in a
// window grown by as much.
template <typename Panel> void runPanel(UiPrompts& prompts, Panel& panel, const juce::String& title)
{
    // Any panel run here has to offer preferredWidth, kWidth, kHeight, kDialogWidth and
    // kDialogHeight. It is sized before the dialog opens, and the callers rely on runDialog
    // returning only when the dialog is over, since they read the session right afterwards.
    const int width = panel.preferredWidth();
    panel.setSize(width, Panel::kHeight);
    prompts.runDialog(panel, title, MVModalDialog::windowWidthFor(width, Panel::kWidth, Panel::kDialogWidth),
                      Panel::kDialogHeight);
}

// The characteristics editor's inset on each side of a save choice; the
// warning panels' save choice at their base width.
constexpr int kCharacteristicsInset = 8;
// Used both for the layout and for the preferred width. The two must agree, or the panel would
// grow by a different amount than its save choice needs.
constexpr int kWarningChoiceWidth = 180;

// What a panel laid out for `baseWidth` has beyond it.
int extraWidth(const juce::Component& panel, int baseWidth)
{
    // A panel laid out for 400 and now 450 wide gives 50. A narrower one gives 0, so fields keep
    // their base width instead of shrinking.
    return std::max(0, panel.getWidth() - baseWidth);
}

} // namespace

// ---- The commands --------------------------------------------------------------------

void reportSaveFailures(UiPrompts& prompts, SaveFailures& failures)
{
    // The list is taken over and emptied before the first alert, so that a session reported
    // several times shows each failure once.
    const SaveFailures shown = std::move(failures);
    failures.clear();
    for (const SaveFailure& f : shown)
        prompts.showAlert(juce::MessageBoxIconType::WarningIcon, "Save Failed",
                          quoted(f.presetName) + " could not be saved: " + f.error, {});
}

MorvanePreset* saveProgramCopy(MorvanePresetFilterManager& programs, MorvanePreset& program,
                               VektariProgramCharacteristicsPanel& characteristics, SaveFailures* failures)
{
    // The steps depend on their order: the characteristics go into the copy before it is saved,
    // and the layer takes the copy only after a successful save. On failure the layer keeps the
    // program it had.
    MorvanePreset* copy = duplicate(&programs, &program, failures);
    if (copy == nullptr)
        return nullptr;
    characteristics.applyTo(copy);
    const juce::Result saved = programs.savePreset(copy);
    // Noted before the copy can be deleted below, because the note reads its name.
    note(failures, copy, saved);
    if (saved.failed()) {
        // Its file still holds the source's header and sound.
        programs.getManager()->deletePreset(copy);
        return nullptr;
    }
    // The copy holds what the layer plays: it is not loaded again.
    programs.adoptSavedPreset(copy);
    return copy;
}

// Goes through the modified layers first and saves the patch last. A layer whose program needs a
// decision opens a dialog; cancelling it leaves that program unsaved, and the patch is still
// written.
void saveCurrentPatch(VektariMultiFilterManager& patches, UiPrompts& prompts)
{
    MorvanePreset* patch = patches.getCurrentPreset();
    if (patch == nullptr)
        return;
    struct Layer {
        const char* name;
        MorvanePresetFilterManager* filterManager;
    };
    std::vector<Layer> layers{{"Upper", patches.getUpper()}};
    // Any mode but "Whole", an unset one included, brings in the lower layer. The size of this
    // list later tells whether both layers are in play.
    if (firstValue(*patch, "Mode") != "Whole")
        layers.push_back({"Lower", patches.getLower()});

    // One session spans both layers, so the lower one can find what was just written for the upper
    // one.
    SaveSession session;
    for (const Layer& layer : layers) {
        MorvanePresetFilterManager* programs = layer.filterManager;
        MorvanePreset* program = programs != nullptr ? programs->getCurrentPreset() : nullptr;
        // The modified mark belongs to the layer, not to the program: of two layers holding the
        // same program, one can be skipped and the other saved.
        if (program == nullptr || !programs->isModified())
            continue;
        // Both layers held this program with this sound: written once.
        if (followWritten(*programs, &session))
            continue;
        // These names decide what follows. An empty list means that no other patch, and no other
        // layer with a different sound, would be altered by saving in place.
        juce::StringArray names;
        for (const MorvanePreset* other : patches.getMultisUsingProgram(program, patch))
            names.add(other->getName());
        // The other layer in play holding it with another sound would hear
        // this one's after the next load.
        if (layers.size() == 2 && patches.getLower()->getCurrentPreset() == patches.getUpper()->getCurrentPreset()
            && !patches.layersPlaySameProgram())
            names.add(patch->getName());
        const juce::String layerName(layer.name);
        const juce::String panelTitle = layerName + ": " + program->getName();
        // A user program with no names is saved without asking. One with names opens the
        // shared-program dialog, which lists them. A factory program cannot be overwritten, so it
        // gets the factory dialog whether or not there are names.
        if (program->isUserPreset() && names.isEmpty()) {
            // Taken before the save, as the key under which the file is recorded for the other
            // layer.
            juce::MemoryBlock sound = VektariMultiFilterManager::liveSound(*programs);
            const juce::Result saved = programs->savePreset(program);
            note(&session.failures, program, saved);
            if (saved.wasOk())
                remember(&session, *program, std::move(sound), program);
        } else if (program->isUserPreset()) {
            VektariMultiSaveCommonProgramPanel panel(programs, panelTitle, names, &session);
            runPanel(prompts, panel, layerName + " " + quoted(program->getName()) + " used by another Patch!");
        } else {
            VektariMultiSaveFactProgramPanel panel(programs, panelTitle, !names.isEmpty(), &session);
            runPanel(prompts, panel, layerName + " " + quoted(program->getName()) + " cannot be saved.");
        }
        // Shown after each layer, before the next dialog opens. Only the failures are cleared; the
        // record of written programs stays for the next layer.
        reportSaveFailures(prompts, session.failures);
    }
    // Last, so that the patch refers to the copies the layers may have moved to above.
    note(&session.failures, patch, patches.savePreset(patch));
    reportSaveFailures(prompts, session.failures);
}

void showSavePatchAsDialog(VektariMultiFilterManager& patches, UiPrompts& prompts)
{
    SaveSession session;
    {
        // The inner scope destroys the panel before any alert comes up. The session lives outside
        // it, so the failures survive.
        VektariMultiSaveAsPanel panel(&patches, &session);
        runPanel(prompts, panel, "Save Patch As...");
    }
    reportSaveFailures(prompts, session.failures);
}

// ---- The save choice ---------------------------------------------------------------

VektariSaveProgramPanel::VektariSaveProgramPanel(MorvanePresetFilterManager* programFilterManager,
                                                 const juce::String& panelTitle, bool isUsedByOthers, bool wantsWarning,
                                                 SaveSession* saveSession)
    : filterManager(programFilterManager),
      usedByOthers(isUsedByOthers),
      title(panelTitle),
      showWarning(wantsWarning),
      session(saveSession)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    // The group number can be the same in every save choice, because JUCE limits a radio group to
    // one parent: the lower and upper choices do not switch each other off.
    for (auto* button : {&doNotSaveButton, &saveButton, &saveAsButton}) {
        const char* text = button == &doNotSaveButton ? "Do Not Save" : button == &saveButton ? "Save" : "Save As";
        *button = std::make_unique<juce::ToggleButton>(text);
        (*button)->setName(text);
        (*button)->setRadioGroupId(1);
        (*button)->addListener(this);
        addAndMakeVisible(**button);
    }
    characteristics = std::make_unique<VektariProgramCharacteristicsPanel>(filterManager);
    addChildComponent(*characteristics);
    warning = messageEditor(kChoiceWarning);
    warning->setFont(
        juce::Font(static_cast<float>(VektariLookAndFeel::getInstance().getLcdFontHeight()), juce::Font::plain));
    warning->setText(kChoiceWarning, true); // again, in the font
    addChildComponent(*warning);
    // Comes last because it runs buttonClicked, which needs both the characteristics and the
    // warning to exist.
    chooseDefault();
}

VektariSaveProgramPanel::~VektariSaveProgramPanel()
{
    for (auto* button : {doNotSaveButton.get(), saveButton.get(), saveAsButton.get()})
        button->removeListener(this);
    setLookAndFeel(nullptr);
}

juce::ToggleButton& VektariSaveProgramPanel::getChoiceButton(Choice choice)
{
    return choice == Choice::Save ? *saveButton : choice == Choice::SaveAs ? *saveAsButton : *doNotSaveButton;
}

// DoNotSave is also the answer while no button is on, which is the case when the layer has no
// program and no default was chosen.
VektariSaveProgramPanel::Choice VektariSaveProgramPanel::getChoice() const
{
    return saveButton->getToggleState()     ? Choice::Save
           : saveAsButton->getToggleState() ? Choice::SaveAs
                                            : Choice::DoNotSave;
}

// An unmodified program defaults to "Do Not Save". A modified factory program, or a modified user
// program that others use, defaults to "Save As"; a modified user program of this patch alone
// defaults to "Save". Without a program no button is switched on.
void VektariSaveProgramPanel::chooseDefault()
{
    MorvanePreset* program = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    if (program == nullptr)
        return;
    // The layer's own mark: the other layer may hold the same program.
    const bool modified = filterManager->isModified();
    Choice choice = Choice::DoNotSave;
    if (!program->isUserPreset()) {
        saveButton->setEnabled(false);
        choice = modified ? Choice::SaveAs : Choice::DoNotSave;
    } else {
        saveButton->setEnabled(true);
        choice = !modified ? Choice::DoNotSave : usedByOthers ? Choice::SaveAs : Choice::Save;
    }
    // setToggleState sends nothing when the state does not change, so a button that is already on
    // needs the direct call to bring the editors in line.
    juce::ToggleButton& button = getChoiceButton(choice);
    if (button.getToggleState())
        buttonClicked(&button); // already chosen: the editors follow all the same
    else
        button.setToggleState(true, juce::sendNotificationSync);
}

void VektariSaveProgramPanel::buttonClicked(juce::Button* button)
{
    if (!button->getToggleState())
        return; // the radio group switching the previous choice off
    if (button == doNotSaveButton.get()) {
        characteristics->setVisible(false);
        warning->setVisible(false);
    } else if (button == saveButton.get()) {
        characteristics->setVisible(false);
        // Takes both flags: a panel whose own message already names the other patches passes
        // showWarning as false, so the text does not appear twice.
        warning->setVisible(usedByOthers && showWarning);
    } else if (button == saveAsButton.get()) {
        characteristics->setVisible(true);
        warning->setVisible(false);
    }
}

// Returns null without a program, the copy after a successful "Save As", and otherwise the layer's
// program, even when saving it failed. A failure therefore shows only in the session, not in the
// result.
MorvanePreset* VektariSaveProgramPanel::storeChoice()
{
    MorvanePreset* program = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    if (program == nullptr)
        return nullptr;
    const Choice choice = getChoice();
    if (choice == Choice::DoNotSave)
        return program;
    // Fetched before anything is written, because it serves both to search the session and to
    // record the new file.
    juce::MemoryBlock sound = VektariMultiFilterManager::liveSound(*filterManager);
    // Only a file written in the chosen way will do. If the lower layer saved P in place and the
    // upper one asks for "Save As" with the same sound, the in-place record does not match and a
    // copy is made.
    const Written how = choice == Choice::Save ? Written::InPlace : Written::AsCopy;
    if (const SaveSession::Written* w = findWritten(session, *program, sound, how)) {
        takeWritten(*filterManager, w->program);
        return w->program;
    }
    if (choice == Choice::Save) {
        // One file cannot hold two sounds. If the lower layer just saved P with sound A, saving P
        // here with sound B would replace A for both, so the save is refused and noted, and the
        // file keeps A.
        if (savedInPlaceWithOtherSound(session, *program, sound)) {
            note(failuresOf(session), program,
                 juce::Result::fail("the other layer saved it with another sound just now; "
                                    "\"Save As\" keeps both"));
            return program;
        }
        const juce::Result saved = filterManager->savePreset(program);
        note(failuresOf(session), program, saved);
        if (saved.wasOk())
            remember(session, *program, std::move(sound), program);
        return program;
    }
    // The characteristics supply the copy's details. They are read only on this path, so text
    // typed there has no effect under the other two choices.
    MorvanePreset* copy = saveProgramCopy(*filterManager, *program, *characteristics, failuresOf(session));
    if (copy == nullptr)
        return program;
    remember(session, *program, std::move(sound), copy);
    return copy;
}

// The inset is on both sides, so 16 is added to what the characteristics need. It has to match the
// bounds given in resized.
int VektariSaveProgramPanel::widthShowing(const juce::String& name) const
{
    return characteristics->widthShowing(name) + 2 * kCharacteristicsInset;
}

int VektariSaveProgramPanel::widthShowingName() const
{
    return characteristics->widthShowingName() + 2 * kCharacteristicsInset;
}

void VektariSaveProgramPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    doNotSaveButton->setBounds(13, 19, w - 26, 20);
    saveButton->setBounds(13, 34, w - 26, 20);
    saveAsButton->setBounds(13, 49, w - 26, 20);
    // The characteristics and the warning share this area, which works because buttonClicked never
    // shows both. At a height of 210 it runs from 74 to 197.
    characteristics->setBounds(kCharacteristicsInset, 74, w - 2 * kCharacteristicsInset, h - 87);
    warning->setBounds(13, 74, w - 26, h - 87);
}

void VektariSaveProgramPanel::paint(juce::Graphics& g)
{
    g.setColour(VektariLookAndFeel::getInstance().greyColour);
    drawLcdGroupFrame(g, title, 4, 7, getWidth() - 8, getHeight() - 11, 1.0f, 14);
}

// ---- The factory-program and shared-program dialogs ------------------------------------

VektariProgramWarningPanel::VektariProgramWarningPanel(const juce::String& text,
                                                       std::unique_ptr<VektariSaveProgramPanel> choice)
    : message(messageEditor(text)),
      saveChoice(std::move(choice))
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    addAndMakeVisible(*message);
    addAndMakeVisible(*saveChoice);
    makeCancelOkButtons(*this, this, cancelButton, okButton);
}

VektariProgramWarningPanel::~VektariProgramWarningPanel()
{
    // The buttons still exist here: members are destroyed only after the destructor's body.
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    setLookAndFeel(nullptr);
}

void VektariProgramWarningPanel::buttonClicked(juce::Button* button)
{
    // Only OK stores the choice. Cancel ends the dialog without touching the program or the
    // session.
    if (button == okButton.get())
        saveChoice->storeChoice();
    if (button == okButton.get() || button == cancelButton.get())
        endDialog(0);
}

// Measured against the choice's base width of 180, because only that part grows; the message
// beside it stays 190 wide.
int VektariProgramWarningPanel::preferredWidth() const
{
    return MVModalDialog::grownWidth(kWidth, saveChoice->widthShowingName(), kWarningChoiceWidth);
}

void VektariProgramWarningPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    message->setBounds(5, 5, 190, 210);
    // All the extra width goes to the choice: it covers 210 to 390 at the base width, and a panel
    // 40 wider takes it to 430.
    saveChoice->setBounds(210, 5, kWarningChoiceWidth + extraWidth(*this, kWidth), 210);
    cancelButton->setBounds(w - 60, h - 25, 60, 20);
    okButton->setBounds(w - 120, h - 25, 60, 20);
}

void VektariProgramWarningPanel::paint(juce::Graphics& g)
{
    g.fillAll(VektariLookAndFeel::getInstance().darkColour);
}

VektariMultiSaveFactProgramPanel::VektariMultiSaveFactProgramPanel(MorvanePresetFilterManager* programFilterManager,
                                                                   const juce::String& title, bool usedByOthers,
                                                                   SaveSession* session)
    : VektariProgramWarningPanel(kFactoryText, std::make_unique<VektariSaveProgramPanel>(programFilterManager, title,
                                                                                         usedByOthers, true, session))
{}

VektariMultiSaveCommonProgramPanel::VektariMultiSaveCommonProgramPanel(MorvanePresetFilterManager* programFilterManager,
                                                                       const juce::String& title,
                                                                       const juce::StringArray& otherPatches,
                                                                       SaveSession* session)
    : VektariProgramWarningPanel(
        kSharedTextStart + otherPatches.joinIntoString(", ") + kSharedTextEnd,
        std::make_unique<VektariSaveProgramPanel>(programFilterManager, title, true, false, session))
{}

// ---- "Save Patch As..." ----------------------------------------------------------------

VektariMultiSaveAsPanel::VektariMultiSaveAsPanel(VektariMultiFilterManager* patchFilterManager,
                                                 SaveSession* saveSession)
    : filterManager(patchFilterManager),
      session(saveSession != nullptr ? saveSession : &ownSession)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    MorvanePreset* patch = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    const juce::String patchName = patch != nullptr ? patch->getName() : juce::String();

    titleLabel = label("Patch Title", "Patch: " + patchName, true);
    titleLabel->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*titleLabel);
    nameTitle = label("Patch Name Title", "Name :", false);
    addAndMakeVisible(*nameTitle);
    nameEditor = std::make_unique<juce::TextEditor>("Name");
    // A name not yet in use is suggested, so that accepting the dialog as it opens does not give
    // the copy the current patch's name.
    setTextShowingEnd(*nameEditor, filterManager != nullptr ? filterManager->makeUniqueName(patchName) : patchName,
                      true);
    addAndMakeVisible(*nameEditor);
    projectTitle = label("Patch Project Title", "Project :", true);
    addAndMakeVisible(*projectTitle);
    projectCombo = std::make_unique<juce::ComboBox>("Project");
    projectCombo->setEditableText(true);
    const juce::StringArray projects
        = offeredValues(filterManager != nullptr ? filterManager->getManager() : nullptr, "Project");
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected"; the project at index 2 has
    // id 3.
    for (int i = 0; i < projects.size(); ++i)
        projectCombo->addItem(projects[i], i + 1);
    const juce::String project = patch != nullptr ? firstValue(*patch, "Project") : juce::String();
    if (project.isNotEmpty())
        for (int i = projects.size(); --i >= 0;)
            if (projects[i] == project) {
                projectCombo->setSelectedId(i + 1, juce::dontSendNotification);
                break;
            }
    addAndMakeVisible(*projectCombo);

    // Only this kind of manager can tell whether patches share a program. With any other, or none,
    // the programs count as not shared.
    const auto* multis = filterManager != nullptr
                             ? dynamic_cast<const vk::presets::VektariMultiManager*>(filterManager->getManager())
                             : nullptr;
    // Both choices get the same session, so the one stored second sees what the first has written.
    const auto choiceFor = [&](MorvanePresetFilterManager* layer, const juce::String& layerName) {
        MorvanePreset* program = layer != nullptr ? layer->getCurrentPreset() : nullptr;
        const bool shared = multis != nullptr && program != nullptr && multis->isProgramShared(program);
        const juce::String name = program != nullptr ? program->getName() : juce::String();
        return std::make_unique<VektariSaveProgramPanel>(layer, layerName + ": " + name, shared, true, session);
    };
    // Created even when it stays hidden, because resized and the destructor use it without asking.
    // Only a shown one becomes a child.
    lowerChoice = choiceFor(filterManager != nullptr ? filterManager->getLower() : nullptr, "Lower");
    if (isLowerShown())
        addAndMakeVisible(*lowerChoice);
    upperChoice = choiceFor(filterManager != nullptr ? filterManager->getUpper() : nullptr, "Upper");
    addAndMakeVisible(*upperChoice);
    // Two copies saved here must not suggest one name: the upper one
    // follows what the lower choice is to write.
    upperSuggestion = upperChoice->getCharacteristics().getNameEditor().getText();
    // A hidden lower choice writes no copy, so the upper suggestion has nothing to avoid and no
    // listeners are needed.
    if (isLowerShown()) {
        for (auto choice : {VektariSaveProgramPanel::Choice::DoNotSave, VektariSaveProgramPanel::Choice::Save,
                            VektariSaveProgramPanel::Choice::SaveAs})
            lowerChoice->getChoiceButton(choice).addListener(this);
        lowerChoice->getCharacteristics().getNameEditor().addListener(this);
        followLowerChoice();
    }

    makeCancelOkButtons(*this, this, cancelButton, okButton);
}

VektariMultiSaveAsPanel::~VektariMultiSaveAsPanel()
{
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    // Done without asking whether the lower choice was shown: removing a listener that was never
    // added does nothing in JUCE.
    for (auto choice : {VektariSaveProgramPanel::Choice::DoNotSave, VektariSaveProgramPanel::Choice::Save,
                        VektariSaveProgramPanel::Choice::SaveAs})
        lowerChoice->getChoiceButton(choice).removeListener(this);
    lowerChoice->getCharacteristics().getNameEditor().removeListener(this);
    setLookAndFeel(nullptr);
}

// Works out the upper suggestion for either state of the lower choice without changing anything,
// so preferredWidth can try both. Without an upper program or its manager the last suggestion
// stands.
juce::String VektariMultiSaveAsPanel::upperNameBeside(bool lowerSavesAs) const
{
    MorvanePresetFilterManager* upper = filterManager != nullptr ? filterManager->getUpper() : nullptr;
    const MorvanePreset* program = upper != nullptr ? upper->getCurrentPreset() : nullptr;
    if (program == nullptr || upper->getManager() == nullptr)
        return upperSuggestion;
    std::set<juce::String> taken;
    // The lower copy's name is not in the manager yet, so it has to be passed along as taken. If
    // "Lead 2" is typed there, the upper suggestion must be something else.
    if (lowerSavesAs)
        taken.insert(lowerChoice->getCharacteristics().getNameEditor().getText());
    return upper->getManager()->makeUniqueName(program->getName(), taken);
}

// The upper name follows only while it equals the last suggestion; any other text counts as the
// user's own. Changing it here does not lead back into this method, because the panel listens to
// the lower name editor alone.
void VektariMultiSaveAsPanel::followLowerChoice()
{
    juce::TextEditor& upperName = upperChoice->getCharacteristics().getNameEditor();
    if (!isLowerShown() || upperName.getText() != upperSuggestion)
        return; // the user's own name stays
    upperSuggestion = upperNameBeside(lowerChoice->getChoice() == VektariSaveProgramPanel::Choice::SaveAs);
    if (upperName.getText() != upperSuggestion)
        setTextShowingEnd(upperName, upperSuggestion, false);
}

void VektariMultiSaveAsPanel::textEditorTextChanged(juce::TextEditor&)
{
    followLowerChoice();
}

void VektariMultiSaveAsPanel::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        saveCopy();
    // The panel also listens to the lower choice's three buttons, so a click is not necessarily
    // the end of the dialog.
    if (button == okButton.get() || button == cancelButton.get())
        endDialog(0);
    else
        followLowerChoice(); // one of the lower choice's buttons
}

int VektariMultiSaveAsPanel::preferredWidth() const
{
    // The name field at its base width, the choices at half the panel's.
    constexpr int kNameWidth = 100;
    // The upper name is measured for both states of the lower choice, because the width is fixed
    // before the dialog opens while the suggestion can still change in it.
    int choices = upperChoice->widthShowing(upperNameBeside(false));
    if (isLowerShown())
        choices
            = std::max({choices, upperChoice->widthShowing(upperNameBeside(true)), lowerChoice->widthShowingName()});
    // The wider need wins: the name field against its base of 100, or two choices side by side.
    // The choices each get half the panel, so the wider one counts twice.
    return std::max(
        MVModalDialog::grownWidth(kWidth, fieldWidthShowing(*nameEditor, nameEditor->getText()), kNameWidth),
        MVModalDialog::grownWidth(kWidth, 2 * choices, kWidth));
}

// Reads the current patch on each call. Without a patch, or with a mode other than "Dual" and
// "Split", the lower layer is left out.
bool VektariMultiSaveAsPanel::isLowerShown() const
{
    const MorvanePreset* patch = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    const juce::String mode = patch != nullptr ? firstValue(*patch, "Mode") : juce::String();
    return mode == "Dual" || mode == "Split";
}

// Stores the programs first, then makes and saves the patch copy. A program that could not be
// saved does not stop the patch: the failure is in the session, and the copy names what the layer
// still holds.
void VektariMultiSaveAsPanel::saveCopy()
{
    if (filterManager == nullptr)
        return;
    // The choices record what they write in the session: a choice finding
    // its program and sound written already by the other takes that file.
    if (isLowerShown())
        lowerChoice->storeChoice();
    // Runs after the lower choice, in keeping with the names: the upper suggestion was chosen to
    // avoid the name the lower copy takes.
    upperChoice->storeChoice();
    // The hidden lower writes nothing; holding what the upper choice wrote,
    // it names that file too.
    if (!isLowerShown())
        followWritten(*filterManager->getLower(), session);
    // The programs stored above stay stored even when this fails; there is no way back from here
    // to the earlier state.
    MorvanePreset* copy = duplicate(filterManager, filterManager->getCurrentPreset(), failuresOf(session));
    if (copy == nullptr)
        return;
    copy->setName(nameEditor->getText());
    copy->setAttribute("Project", projectCombo->getText(), true);
    // savePreset names the programs the layers hold now.
    const juce::Result saved = filterManager->savePreset(copy);
    // Noted while the copy still exists, since its name goes into the message.
    note(failuresOf(session), copy, saved);
    if (saved.failed()) {
        // Its file still holds the old patch under its name.
        filterManager->getManager()->deletePreset(copy);
        return;
    }
    // Only a saved copy becomes the current patch. After a failure the old one stays current.
    filterManager->adoptSavedPreset(copy);
}

void VektariMultiSaveAsPanel::resized()
{
    const int w = getWidth();
    // The extra width goes to the name field, and everything to its right moves along. With 30
    // extra, the field is 130 wide and the project box starts at 280 instead of 250.
    const int extra = extraWidth(*this, kWidth);
    titleLabel->setBounds(0, 5, w, 20);
    nameTitle->setBounds(5, 30, 60, 20);
    nameEditor->setBounds(70, 30, 100 + extra, 20);
    projectTitle->setBounds(185 + extra, 30, 60, 20);
    projectCombo->setBounds(250 + extra, 30, 100, 20);
    lowerChoice->setBounds(0, 60, w / 2, 210);
    upperChoice->setBounds(w / 2, 60, w / 2, 210);
    okButton->setBounds(230 + extra, 280, 60, 20);
    cancelButton->setBounds(295 + extra, 280, 60, 20);
}

void VektariMultiSaveAsPanel::paint(juce::Graphics& g)
{
    g.fillAll(VektariLookAndFeel::getInstance().darkColour);
}

} // namespace vk::gui
