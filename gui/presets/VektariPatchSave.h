#pragma once
// Saving a patch with the programs it names. A patch names an upper and a
// lower program, which other patches may share, so Save decides for each
// modified program whether it is saved in place, saved as a new user
// program or left alone, asking through a dialog whenever the program is a
// factory one or is shared; Save As does the same for both programs in one
// dialog and writes the patch as a new user patch. The toolbar's Save and
// Save As and the patch browser's call the two commands; each returns when
// its dialogs are closed. Everything modal goes through UiPrompts. Message
// thread only.
//
// A save that the library refuses or that fails (a factory file, a failed
// write: the preset then stays modified) is shown to the user as an alert
// naming the preset and the error; the command then carries on.
//
// What a save does not write never changes what plays: a program left
// unsaved keeps its live edits and its modified mark, and a copy saved from
// a layer becomes that layer's program without being loaded again. A
// program that both layers hold with the same live sound is written once,
// and both layers then name that one file. A choice that is not shown
// writes nothing.
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/UiPrompts.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/presets/VektariProgramCharacteristicsPanel.h"

#include <memory>
#include <vector>

namespace vk::presets {
class MorvanePreset;
class MorvanePresetFilterManager;
class VektariMultiFilterManager;
} // namespace vk::presets

namespace vk::gui {

// ---- The two commands ------------------------------------------------------------

// Save: each modified program of the layers in play (the upper one; the
// lower one too unless the patch is in "Whole" mode) is saved in place when
// it is a user program no other patch names; a shared user program opens
// the shared-program dialog, a factory program the factory-program dialog
// (OK applies the choice, Cancel leaves the program). A program that the
// other layer in play holds with another live sound counts as shared with
// the current patch (saved in place, it would change that layer on the
// next load); one already written in this save with the same live sound
// is taken as written. The patch is saved last, whatever was answered.
void saveCurrentPatch(vk::presets::VektariMultiFilterManager& patches, UiPrompts& prompts);
// Save As: the "Save Patch As..." dialog; its OK applies the program
// choices shown and writes a new user patch with the name and project
// given, naming the programs the layers then hold, and makes it current
// without loading it.
void showSavePatchAsDialog(vk::presets::VektariMultiFilterManager& patches, UiPrompts& prompts);

// A save that did not happen: the preset's name and why.
struct SaveFailure {
    juce::String presetName;
    juce::String error;
};
using SaveFailures = std::vector<SaveFailure>;
// One alert "Save Failed" per failure, in order; the list is emptied.
void reportSaveFailures(UiPrompts& prompts, SaveFailures& failures);

// One save command so far: the saves that failed, and each program written
// with the live sound it was written from (its source program's id, that
// sound as the file's payload, the program that holds it now: the source
// itself when saved in place, else its copy).
struct SaveSession {
    struct Written {
        juce::String sourceId;
        juce::MemoryBlock sound;
        vk::presets::MorvanePreset* program = nullptr;
    };
    SaveFailures failures;
    std::vector<Written> written;
};

// "Save As" of one program: a copy in the user folder taking the name, type
// and characteristics of the panel, written with the live sound and then
// made the layer's program (without loading it again). Null, with the
// failure noted, when no copy could be made or the copy could not be
// written (the copy is then deleted again).
vk::presets::MorvanePreset* saveProgramCopy(vk::presets::MorvanePresetFilterManager& programs,
                                            vk::presets::MorvanePreset& program,
                                            VektariProgramCharacteristicsPanel& characteristics,
                                            SaveFailures* failures);

// ---- The dialogs' contents -------------------------------------------------------

// The choice for one program: "Do Not Save", "Save" (in place; disabled for
// a factory program), "Save As" (a new user program with the name, type and
// characteristics of the editor shown below the choices). "Save" shows a
// warning when the program is shared and the warning is wanted.
class VektariSaveProgramPanel final : public juce::Component, public juce::Button::Listener {
public:
    enum class Choice { DoNotSave, Save, SaveAs };

    // session (may be null) collects the saves that fail in storeChoice and
    // the programs it writes.
    VektariSaveProgramPanel(vk::presets::MorvanePresetFilterManager* programFilterManager, const juce::String& title,
                            bool usedByOthers, bool showWarning, SaveSession* session = nullptr);
    ~VektariSaveProgramPanel() override;

    // Carries out the choice and answers the program the patch is to name:
    // the program saved in place, the new copy (saved and made the layer's
    // program), or the program as it is. A copy that cannot be made leaves
    // the program in force. When the session already wrote this program
    // with the same live sound in the same way (in place, or as a copy), the
    // layer takes that file and nothing is written again; an in-place save
    // of a program that the session wrote in place with another sound is
    // refused (it would overwrite the other layer's).
    vk::presets::MorvanePreset* storeChoice();
    // The initial choice: a factory program "Save As" when modified; a user
    // program "Save As" when modified and shared, "Save" when modified only;
    // anything else "Do Not Save".
    void chooseDefault();
    Choice getChoice() const;

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::ToggleButton& getChoiceButton(Choice choice);
    // The width at which the copy's name field shows `name` whole, and the
    // name it holds.
    int widthShowing(const juce::String& name) const;
    int widthShowingName() const;
    VektariProgramCharacteristicsPanel& getCharacteristics() { return *characteristics; }
    juce::TextEditor& getWarning() { return *warning; }
    const juce::String& getTitle() const { return title; }

private:
    vk::presets::MorvanePresetFilterManager* filterManager;
    std::unique_ptr<juce::ToggleButton> doNotSaveButton;
    std::unique_ptr<juce::ToggleButton> saveButton;
    std::unique_ptr<juce::ToggleButton> saveAsButton;
    std::unique_ptr<VektariProgramCharacteristicsPanel> characteristics;
    std::unique_ptr<juce::TextEditor> warning;
    bool usedByOthers;
    juce::String title;
    bool showWarning;
    SaveSession* session;
};

// The content of the factory-program and shared-program dialogs: the
// message, the program's save choice, "Cancel" and "OK" (which applies the
// choice). The choice takes what the panel has beyond its width in a window
// kDialogWidth wide; the panel asks for that room where the copy's name
// needs it (preferredWidth).
class VektariProgramWarningPanel : public MVModalDialogPanel, public juce::Button::Listener {
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 240;
    // The dialog window around it.
    static constexpr int kDialogWidth = 400;
    static constexpr int kDialogHeight = 280;

    ~VektariProgramWarningPanel() override;

    // The width at which the panel shows the copy's name whole, within what
    // a dialog window may be.
    int preferredWidth() const;

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::TextEditor& getMessage() { return *message; }
    VektariSaveProgramPanel& getSaveChoice() { return *saveChoice; }
    juce::Button& getOkButton() { return *okButton; }
    juce::Button& getCancelButton() { return *cancelButton; }

protected:
    VektariProgramWarningPanel(const juce::String& text, std::unique_ptr<VektariSaveProgramPanel> choice);

private:
    std::unique_ptr<juce::TextEditor> message;
    std::unique_ptr<VektariSaveProgramPanel> saveChoice;
    std::unique_ptr<VKTLcdTextButton> cancelButton;
    std::unique_ptr<VKTLcdTextButton> okButton;
};

class VektariMultiSaveFactProgramPanel final : public VektariProgramWarningPanel {
public:
    VektariMultiSaveFactProgramPanel(vk::presets::MorvanePresetFilterManager* programFilterManager,
                                     const juce::String& title, bool usedByOthers, SaveSession* session = nullptr);
};

class VektariMultiSaveCommonProgramPanel final : public VektariProgramWarningPanel {
public:
    VektariMultiSaveCommonProgramPanel(vk::presets::MorvanePresetFilterManager* programFilterManager,
                                       const juce::String& title, const juce::StringArray& otherPatches,
                                       SaveSession* session = nullptr);
};

// The content of "Save Patch As...": the name (the current one made
// unique), the project (an editable list of the projects in use, the
// current one selected), the lower program's choice (shown and applied
// only outside "Whole" mode) and the upper program's. The names the two
// choices suggest for copies are unique among the library's programs, and
// the upper one also differs from the name the lower choice is to write: it
// follows the lower choice ("Save As" or not) and its name until the user
// edits it. In "Whole" mode a lower layer that holds the upper program with
// the same live sound follows what the upper choice wrote. What the panel
// has beyond its width in a window kDialogWidth wide goes to the name field
// (the project moves right) and to the two choices; the panel asks for
// that room where the names it suggests need it (preferredWidth).
class VektariMultiSaveAsPanel final : public MVModalDialogPanel,
                                      public juce::Button::Listener,
                                      private juce::TextEditor::Listener {
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 300;
    static constexpr int kDialogWidth = 360;
    static constexpr int kDialogHeight = 340;

    explicit VektariMultiSaveAsPanel(vk::presets::VektariMultiFilterManager* patchFilterManager,
                                     SaveSession* session = nullptr);
    ~VektariMultiSaveAsPanel() override;

    // The width at which the panel shows the names it suggests whole (the
    // patch's, and each shown choice's copy, the upper one also as it reads
    // beside a lower "Save As"), within what a dialog window may be.
    int preferredWidth() const;

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::Label& getTitleLabel() { return *titleLabel; }
    juce::TextEditor& getNameEditor() { return *nameEditor; }
    juce::ComboBox& getProjectCombo() { return *projectCombo; }
    VektariSaveProgramPanel& getLowerChoice() { return *lowerChoice; }
    VektariSaveProgramPanel& getUpperChoice() { return *upperChoice; }
    juce::Button& getOkButton() { return *okButton; }
    juce::Button& getCancelButton() { return *cancelButton; }

private:
    void saveCopy();
    bool isLowerShown() const;
    // The name the upper choice suggests: unique among the programs, and
    // beside the name the lower choice's "Save As" is to write.
    juce::String upperNameBeside(bool lowerSavesAs) const;
    // Suggests it again when the lower choice or its name changed, unless
    // the user edited the upper name.
    void followLowerChoice();
    void textEditorTextChanged(juce::TextEditor& editor) override;

    vk::presets::VektariMultiFilterManager* filterManager;
    SaveSession ownSession; // when none is given
    SaveSession* session;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::Label> nameTitle;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::Label> projectTitle;
    std::unique_ptr<juce::ComboBox> projectCombo;
    std::unique_ptr<VektariSaveProgramPanel> lowerChoice;
    std::unique_ptr<VektariSaveProgramPanel> upperChoice;
    std::unique_ptr<VKTLcdTextButton> cancelButton;
    std::unique_ptr<VKTLcdTextButton> okButton;
    juce::String upperSuggestion; // the upper name as last suggested
};

} // namespace vk::gui
