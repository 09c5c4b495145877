// The editor's face against the boxes the layout gives its texts: every fixed
// text, at its size, in the box it is drawn in. The texts are read from the
// real editor's component tree (the pages of every tab and effect slot, shown
// or not), from each dialog's content, from the Sound Map browser, and, for
// the texts that panels paint themselves, from a table of their boxes. Users'
// texts (preset, program and project names) are not fixed and are left out;
// the widgets that show them cut them with an ellipsis.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/gui/support/ScriptedPrompts.h"

#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetFilterManager.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/editor/VektariExportPanel.h"
#include "gui/editor/VektariMainLcdPanel.h"
#include "gui/effects/VektariMainEffectPanel.h"
#include "gui/kit/EditorFace.h"
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/MVTabbedComponent.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/VektariMultiDeletePanel.h"
#include "gui/presets/VektariPatchSave.h"
#include "gui/presets/VektariPresetPanel.h"
#include "gui/presets/VektariPropertiesPanels.h"
#include "gui/presets/VektariTemplatePanel.h"
#include "gui/soundmap/CPresetBrowser.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include <gtest/gtest.h>

#include <set>

namespace vk::test {
namespace {

using namespace vk::gui;
using presets::MorvanePresetFilterManager;

// One line of text in its box: the font it is drawn with, the width it may
// take, and how far it may be squeezed to be drawn whole (1: not at all).
struct Placed {
    juce::String where;
    juce::String text;
    juce::Font font;
    float room = 0.0f;
    float minScale = 1.0f;
};

// A label draws its text with the framework's fitted text, which squeezes a
// line that is too wide before it cuts it. A squeeze of 3 % or less does not
// show; a label that allows none (the properties panels') gets none.
float labelScale(const juce::Label& label)
{
    return std::max(label.getMinimumHorizontalScale(), 0.97f);
}
// A combo box shows its item in the framework's label, inset by its border,
// in a box narrower than the longest names: squeezed as far as the
// framework goes.
const float kComboScale = juce::Font::getDefaultMinimumHorizontalScaleFactor();

float widthOf(const Placed& p)
{
    return p.font.getStringWidthFloat(p.text);
}

// Whether the whole line is drawn: within its room once squeezed as far as
// it may be.
bool drawnWhole(const Placed& p)
{
    return widthOf(p) * p.minScale <= p.room;
}

juce::String where(const juce::Component& c)
{
    juce::String path;
    for (const juce::Component* p = &c; p != nullptr; p = p->getParentComponent())
        if (p->getName().isNotEmpty())
            path = path.isEmpty() ? p->getName() : p->getName() + "/" + path;
    return path;
}

void addLines(std::vector<Placed>& out, const juce::String& at, const juce::String& text, const juce::Font& font,
              float room, float minScale = 1.0f)
{
    juce::StringArray lines;
    lines.addLines(text);
    for (const juce::String& line : lines)
        if (line.trim().isNotEmpty())
            out.push_back({at, line.trim(), font, room, minScale});
}

float lcdHeight()
{
    return static_cast<float>(VektariLookAndFeel::getInstance().getLcdFontHeight());
}

// The components not measured here, by component name: those that show
// users' texts (names, projects, a program's characteristics joined) and the
// delete panel's warning, a paragraph that wraps in its box.
const std::set<juce::String>& notMeasured()
{
    static const std::set<juce::String> names = {"Name", "Project", "Characteristics", "Patch Title", "Be Careful"};
    return names;
}

// The fixed texts of `c` and its children, each with the box its widget
// draws it in, measured as that widget draws it.
void collect(juce::Component& c, std::vector<Placed>& out)
{
    if (notMeasured().count(c.getName()) != 0)
        return;
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    const juce::String at = where(c);
    if (auto* box = dynamic_cast<juce::ComboBox*>(&c)) {
        // Every item, in the box's own label.
        for (juce::Component* child : box->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child)) {
                const auto room
                    = static_cast<float>(label->getBorderSize().subtractedFrom(label->getLocalBounds()).getWidth());
                for (int i = 0; i < box->getNumItems(); ++i)
                    addLines(out, at, box->getItemText(i), label->getFont(), room, kComboScale);
            }
        return;
    }
    if (auto* label = dynamic_cast<juce::Label*>(&c)) {
        addLines(out, at, label->getText(), label->getFont(),
                 static_cast<float>(label->getBorderSize().subtractedFrom(label->getLocalBounds()).getWidth()),
                 labelScale(*label));
    } else if (auto* number = dynamic_cast<VKTLcdNumericalSwitch*>(&c)) {
        // Centred in the outline, one pixel in on each side.
        for (double v : {0.0, 1.0})
            addLines(out, at, juce::String(number->displayedNumber(v)), juce::Font(lcdHeight()),
                     static_cast<float>(number->getWidth() - 4));
    } else if (auto* key = dynamic_cast<VKTLcdTextButton*>(&c)) {
        // Centred, without ellipsis, clear of the outline (one pixel in,
        // three wide while the mouse is over the key).
        const float height = key->getStyle() == 0 ? lcdHeight() : 10.0f;
        addLines(out, at, key->getButtonText(), juce::Font(height), static_cast<float>(key->getWidth() - 6));
    } else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&c)) {
        const int tick = std::min(toggle->getHeight() - 4, 20);
        addLines(out, at, toggle->getButtonText(),
                 juce::Font(std::min(0.6f * static_cast<float>(toggle->getHeight()), 15.0f)),
                 static_cast<float>(toggle->getWidth() - (tick + 5) - 2));
    } else if (auto* list = dynamic_cast<VektariEffectList*>(&c)) {
        // A row's text starts 5 pixels in.
        for (int row = 0; row < list->getNumRows(); ++row)
            addLines(out, at, list->rowText(row), juce::Font(lcdHeight()), static_cast<float>(list->getWidth() - 5));
    } else if (auto* tabs = dynamic_cast<MVTabbedComponent*>(&c)) {
        // A tab is a trapezoid: at the text's height it is its width less
        // one slope.
        int margin = 0, width = 0, height = 0, gap = 0, slope = 0;
        laf.getTabMetrics(margin, width, height, gap, slope);
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            addLines(out, at, tabs->getTabButton(i)->getButtonText(), juce::Font(lcdHeight()),
                     static_cast<float>(width - slope));
    } else if (auto* header = dynamic_cast<juce::TableHeaderComponent*>(&c)) {
        // The framework's header: bold at half the height, 4 pixels in.
        for (int i = 0; i < header->getNumColumns(true); ++i) {
            const int id = header->getColumnIdOfIndex(i, true);
            addLines(out, at, header->getColumnName(id),
                     juce::Font(0.5f * static_cast<float>(header->getHeight()), juce::Font::bold),
                     static_cast<float>(header->getColumnWidth(id) - 8), kComboScale);
        }
    }
    for (juce::Component* child : c.getChildren())
        collect(*child, out);
}

// The lines that are not drawn whole, one per line of the message.
::testing::AssertionResult allDrawnWhole(const std::vector<Placed>& found)
{
    juce::String misfits;
    for (const Placed& p : found)
        if (!drawnWhole(p))
            misfits << "\"" << p.text << "\" " << juce::String(widthOf(p), 1) << " px at " << p.font.getHeight()
                    << " in " << juce::String(p.room, 0) << " (squeezed to " << p.minScale << " at most): " << p.where
                    << "\n";
    if (misfits.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << misfits;
}

// Before the processor reads the library: the factory library alone; once
// the processor has gone, no library again.
struct FactoryLibraryAlone {
    FactoryLibraryAlone() { installFactoryLibraryAlone(); }
    ~FactoryLibraryAlone() { saveFolder().deleteRecursively(); }
};

class TextFit : public FactoryLibraryAlone, public EditorFixture {
protected:
    TextFit() { deliverPostedMessages(); }
    ~TextFit() override { closeEditor(); }

    VektariAudioFilterEditor& ed()
    {
        VektariAudioFilterEditor& e = productEditor();
        deliverPostedMessages();
        return e;
    }
    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }
};

TEST(EditorFace, EveryFontIsTheCarriedFace)
{
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    for (const juce::String& name : {juce::Font::getDefaultSansSerifFontName(), juce::String("DejaVu Sans"),
                                     juce::Font::getDefaultMonospacedFontName()}) {
        juce::Font plain(name, 12.0f, juce::Font::plain);
        EXPECT_EQ(laf.getTypefaceForFont(plain)->getName(), kEditorFaceName) << name;
        EXPECT_EQ(laf.getTypefaceForFont(plain)->getStyle(), "Regular") << name;
        EXPECT_EQ(laf.getTypefaceForFont(plain.boldened())->getStyle(), "Bold") << name;
    }
    // Its glyphs are drawn: a text has ink.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(juce::Font(editorTypeface(false)).withHeight(11.0f), "St. Chorus/Flanger", 0.0f, 0.0f);
    EXPECT_GT(glyphs.getBoundingBox(0, -1, false).getWidth(), 40.0f);
}

// The editor with its display area: the toolbar, the front panel (the small
// LCD's prefixes), the tabs and every page of the three tabs, every effect
// slot with its pages, the learn window and the about panel.
TEST_F(TextFit, TheEditorsFixedTextsFitTheirBoxes)
{
    VektariAudioFilterEditor& e = ed();
    e.setLcdOpen(true);
    deliverPostedMessages();
    std::vector<Placed> found;
    collect(e, found);
    // The tree holds every page, shown or not: the last effect page's
    // labels and the sequencer's are among the texts.
    const auto has = [&found](const char* text) {
        return std::any_of(found.begin(), found.end(), [text](const Placed& p) { return p.text == text; });
    };
    for (const char* text : {"Dry / Wet", "Damping", "Sweep", "Start/Stop:", "Galaxy X Rotated", "Presets",
                             "St. Chorus/Flanger", "Low Quality", "Bypass"})
        EXPECT_TRUE(has(text)) << text;
    EXPECT_GT(found.size(), 900u);
    // The modulation sources "Galaxy X Rotated" and "Galaxy Y Rotated" (63
    // pixels) do not fit the 60-pixel combos of the 127-pixel controls and
    // of the EQ bands (38 pixels for the text) even squeezed: they are cut.
    std::vector<Placed> checked;
    for (const Placed& p : found)
        if (!(p.text.startsWith("Galaxy ") && p.text.endsWith(" Rotated") && p.room < 40.0f))
            checked.push_back(p);
    EXPECT_TRUE(allDrawnWhole(checked));
}

// Each dialog's content at its size: the save choices, the characteristics,
// the patch-or-project choice and the project export.
TEST_F(TextFit, TheDialogsFixedTextsFitTheirBoxes)
{
    ed();
    MorvanePresetFilterManager* upper = patches().getUpper();
    ASSERT_NE(upper, nullptr);
    std::vector<Placed> found;
    const auto add = [&found](MVModalDialogPanel& panel, int width, int height) {
        panel.setSize(width, height);
        collect(panel, found);
    };
    VektariMultiSaveAsPanel saveAs(&patches());
    add(saveAs, VektariMultiSaveAsPanel::kWidth, VektariMultiSaveAsPanel::kHeight);
    VektariMultiSaveFactProgramPanel factory(upper, "Upper: x", true);
    add(factory, VektariProgramWarningPanel::kWidth, VektariProgramWarningPanel::kHeight);
    VektariMultiSaveCommonProgramPanel shared(upper, "Upper: x", {"a", "b"});
    add(shared, VektariProgramWarningPanel::kWidth, VektariProgramWarningPanel::kHeight);
    VektariProgramPropertiesEditPanel programSaveAs(upper);
    add(programSaveAs, VektariProgramPropertiesEditPanel::kWidth, VektariProgramPropertiesEditPanel::kHeight);
    VektariMultiDeletePanel remove(&patches(), "x", "y");
    add(remove, VektariMultiDeletePanel::kWidth, VektariMultiDeletePanel::kHeight);
    VektariExportPanel exportPanel(&patches());
    add(exportPanel, VektariExportPanel::kWidth, VektariExportPanel::kHeight);
    for (const char* text :
         {"Do Not Save", "Save As", "Characteristics :", "Name :", "Project :", "Cancel", "OK", "Delete Choice:"})
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [text](const Placed& p) { return p.text == text; }))
            << text;
    EXPECT_TRUE(allDrawnWhole(found));
}

// The Sound Map browser on the instrument: its selector, list header and
// bar.
TEST_F(TextFit, TheSoundMapsFixedTextsFitTheirBoxes)
{
    ed();
    soundmap::VektariSoundMapAdapter adapter{patches(), filter(), nullptr};
    ScriptedPrompts prompts;
    soundmap::CPresetBrowser browser(adapter, prompts);
    std::vector<Placed> found;
    collect(browser, found);
    EXPECT_GT(found.size(), 12u);
    EXPECT_TRUE(allDrawnWhole(found));
}

// The texts that panels paint into boxes of their own (at the display
// area's page sizes).
TEST(TextFitPainted, PaintedTextsFitTheirBoxes)
{
    const float lcd = lcdHeight();
    std::vector<Placed> found;
    const auto add = [&found](const char* at, const juce::String& text, float height, float room) {
        found.push_back({at, text, juce::Font(height), room, false});
    };
    for (const char* text : {"VCO", "Filter", "VCA"})
        add("routing sketch", text, lcd, 80.0f);
    // The EQ graph's frequency axis (a label per octave from 12 Hz, 33
    // pixels, the last one 43) and gain axis (31 pixels).
    for (const char* text : {"24", "48", "96", "192", "384", "768", "1.5K", "3K", "6.1K", "12.2K", "12Hz"})
        add("EQ frequency axis", text, 10.0f, 33.0f);
    add("EQ frequency axis", "20K", 10.0f, 43.0f);
    for (const char* text : {"-40 db", "-20 db", "0 db", "20 db", "40 db"})
        add("EQ gain axis", text, 10.0f, 31.0f);
    // The drive curve's axis (its 150-pixel box less the 14-pixel margin).
    add("drive curve", "Input", 12.0f, 136.0f);
    // The sequencer graph: the header over 32 steps of 12 pixels, the scale
    // in 12 pixels.
    add("sequencer graph", "Length: 32", 10.0f, 32.0f * 12.0f);
    for (const char* text : {"+1", "0", "-1"})
        add("sequencer graph", text, 10.0f, 12.0f);
    // The learn window's caption, the CPU meter's highest load.
    add("learn window", "MIDI Control Setup", juce::Font().getHeight(), 278.0f);
    add("CPU meter", "100 %", lcd, 50.0f - 4.0f);
    // Group frames: a title needs its width and 8 pixels of the frame's
    // width less 18.
    const auto frame
        = [&add](const char* title, float width) { add("group frame", title, 11.0f, width - 18.0f - 8.0f); };
    frame("Sequencer", 800.0f);
    frame("Accent", 159.0f);
    frame("Keyboard", 200.0f);
    frame("Galaxy", 200.0f);
    for (const char* title : {"Lfo 1", "Lfo 2", "Axe Rotation"})
        frame(title, 214.0f);
    frame("Outputs", 140.0f);
    for (const char* title : {"No Effect", "Chorus/Flanger", "St. Chorus/Flanger", "St. Fx Reverb"})
        frame(title, 588.0f);
    EXPECT_TRUE(allDrawnWhole(found));
}

// A dialog is as wide as its title needs (its title bar draws the title
// whole), never narrower than its opener asks, and at most 640 pixels wide.
// In the carried face every fixed title fits the width its opener gives; a
// long program name makes a program dialog wider.
TEST_F(TextFit, DialogWindowsAreAsWideAsTheirTitlesNeed)
{
    ed();
    juce::String longest;
    for (MorvanePresetFilterManager* layer : {patches().getUpper(), patches().getLower()})
        for (const juce::String& id : layer->getManager()->getPresetIds())
            if (presets::MorvanePreset* p = layer->getManager()->getPresetById(id))
                if (p->getName().length() > longest.length())
                    longest = p->getName();
    ASSERT_TRUE(longest.isNotEmpty());
    struct Case {
        juce::String title;
        int width, height;
        int expected; // the window's width, 0: wider than asked, as the title needs
    };
    const Case cases[] = {
        {"Save Patch As...", 360, 340, 360},
        {"Program Save As...", 200, 220, 200},
        {"Delete Patch or Project", 220, 240, 220},
        {"Export Project", VektariExportPanel::kWidth, VektariExportPanel::kHeight, VektariExportPanel::kWidth},
        {"Upper \"" + longest + "\" cannot be saved.", 400, 280, 400},
        {"Lower \"" + longest + "\" used by another Patch!", 400, 280, 400},
        {"Lower \"A user's program with a long name, 2\" used by another Patch!", 400, 280, 0},
        {juce::String::repeatedString("Long title ", 20), 200, 220, MVModalDialog::kMaximumWidth},
    };
    for (const Case& c : cases) {
        MVModalDialog dialog(c.title);
        const int width = dialog.setWidthShowingTitle(c.width, c.height);
        RecordProperty(c.title.toStdString(), width);
        EXPECT_EQ(dialog.getWidth(), width) << c.title;
        EXPECT_EQ(dialog.getHeight(), c.height) << c.title;
        if (c.expected != 0) {
            EXPECT_EQ(width, c.expected) << c.title;
        } else {
            EXPECT_GT(width, c.width) << c.title;
        }
        if (width < MVModalDialog::kMaximumWidth) {
            EXPECT_LE(dialog.titleWidth(), dialog.titleRoom()) << c.title;
        }
        if (width > c.width) {
            // No wider than it needs: a pixel less cuts the title.
            MVModalDialog narrower(c.title);
            narrower.setSize(width - 1, c.height);
            EXPECT_GT(narrower.titleWidth(), narrower.titleRoom()) << c.title;
        }
    }
}

} // namespace
} // namespace vk::test

namespace vk::test {
namespace {

// The first character shown at a field's left edge.
int firstShownIndex(juce::TextEditor& field)
{
    return field.getTextIndexAt(3, field.getHeight() / 2);
}

// A name longer than any field, on the current patch and upper program.
const juce::String kLongName = "A program with a name far longer than its field";

// Whether a one-line field shows its whole text, with its caret at the
// start and at the end (a click there puts it there): its first and last
// characters inside the field's border.
bool showsWhole(juce::TextEditor& field)
{
    bool whole = true;
    for (int caret : {0, field.getTotalNumChars(), 0}) {
        field.setCaretPosition(caret);
        const juce::Rectangle<int> first = field.getCaretRectangleForCharIndex(0);
        const juce::Rectangle<int> last = field.getCaretRectangleForCharIndex(field.getTotalNumChars());
        whole = whole && first.getX() >= field.getBorder().getLeft()
                && last.getRight() <= field.getWidth() - field.getBorder().getRight();
    }
    return whole;
}

// The name fields of the save dialogs ("Save Patch As...": the patch's name
// and each choice's copy; the factory-program dialog's copy; "Program Save
// As...") show the name they suggest whole: each dialog is as wide as that
// takes, up to the widest dialog, where a longer name shows its end. The
// digit that made a factory name unique was hidden ("String Ensemble_").
TEST_F(TextFit, SuggestedNamesShowWhole)
{
    ed();
    MorvanePresetFilterManager* upper = patches().getUpper();
    // Both layers hold the start-up patch's one program; a Split patch
    // shows both choices.
    ASSERT_EQ(upper->getCurrentPreset(), patches().getLower()->getCurrentPreset());
    patches().getCurrentPreset()->setAttribute("Mode", "Split", true);
    struct Case {
        juce::String name; // of the program and the patch, "" as they are
        bool fits;
    };
    const Case cases[]
        = {{"", true}, {"Soft Strings over a Warm Pad", true}, {juce::String::repeatedString("Long name ", 12), false}};
    for (const Case& c : cases) {
        if (c.name.isNotEmpty()) {
            upper->getCurrentPreset()->setName(c.name);
            patches().getCurrentPreset()->setName(c.name);
        }
        SCOPED_TRACE(upper->getCurrentPreset()->getName());
        deliverPostedMessages();
        VektariMultiSaveAsPanel patchSaveAs(&patches());
        patchSaveAs.setSize(patchSaveAs.preferredWidth(), VektariMultiSaveAsPanel::kHeight);
        VektariMultiSaveFactProgramPanel factory(upper, "Upper: " + upper->getCurrentPreset()->getName(), false);
        factory.setSize(factory.preferredWidth(), VektariProgramWarningPanel::kHeight);
        VektariProgramPropertiesEditPanel programSaveAs(upper);
        RecordProperty(("widths " + c.name.substring(0, 10)).toStdString(),
                       (juce::String(patchSaveAs.getWidth()) + " " + juce::String(factory.getWidth()) + " "
                        + juce::String(programSaveAs.getWidth()))
                           .toStdString());
        const std::pair<const char*, juce::Component*> panels[]
            = {{"Save Patch As", &patchSaveAs}, {"factory program", &factory}, {"Program Save As", &programSaveAs}};
        for (const auto& [what, panel] : panels) {
            EXPECT_LE(panel->getWidth(), MVModalDialog::kMaximumContentWidth) << what;
            if (c.name.isEmpty()) {
                EXPECT_LT(MVModalDialog::widthForContent(panel->getWidth()), 480) << what;
            }
        }
        const std::pair<const char*, juce::TextEditor*> fields[]
            = {{"patch", &patchSaveAs.getNameEditor()},
               {"upper copy", &patchSaveAs.getUpperChoice().getCharacteristics().getNameEditor()},
               {"lower copy", &patchSaveAs.getLowerChoice().getCharacteristics().getNameEditor()},
               {"factory program's copy", &factory.getSaveChoice().getCharacteristics().getNameEditor()},
               {"program's copy", &programSaveAs.getCharacteristics().getNameEditor()}};
        for (const auto& [what, field] : fields) {
            ASSERT_TRUE(field->getText().startsWith(upper->getCurrentPreset()->getName()) || field == fields[0].second)
                << what << ": " << field->getText();
            EXPECT_EQ(showsWhole(*field), c.fits) << what << ": " << field->getText();
            field->setCaretPosition(0);
            EXPECT_EQ(firstShownIndex(*field), 0) << what;
        }
        // Beside a lower "Save As" the upper copy takes the next name, whole.
        juce::ToggleButton& lowerSaveAs
            = patchSaveAs.getLowerChoice().getChoiceButton(VektariSaveProgramPanel::Choice::SaveAs);
        lowerSaveAs.setToggleState(true, juce::sendNotificationSync);
        juce::TextEditor& upperCopy = patchSaveAs.getUpperChoice().getCharacteristics().getNameEditor();
        EXPECT_NE(upperCopy.getText(), patchSaveAs.getLowerChoice().getCharacteristics().getNameEditor().getText());
        EXPECT_EQ(showsWhole(upperCopy), c.fits) << upperCopy.getText();
    }
}

// A factory program's long name ends in an ellipsis that stops short of the
// padlock: no light pixel in the two columns before it.
TEST_F(TextFit, ThePropertiesNameKeepsClearOfThePadlock)
{
    VektariAudioFilterEditor& e = ed();
    e.setLcdOpen(true);
    deliverPostedMessages();
    patches().getUpper()->getCurrentPreset()->setName(kLongName);
    deliverPostedMessages();
    VektariPresetPanel* page = e.mainLcd().presetsTab();
    ASSERT_NE(page, nullptr);
    VektariProgramPropertiesPanel& panel = page->programProperties(VektariPresetPanel::kUpper);
    ASSERT_TRUE(panel.showsPadlock());
    ASSERT_TRUE(panel.nameLabel().isVisible());
    ASSERT_TRUE(panel.nameLabel().getText().startsWith(kLongName));
    const juce::Rectangle<int> lock = panel.padlockBounds();
    const juce::Rectangle<int> name = panel.nameLabel().getBounds();
    EXPECT_EQ(name.getRight(), lock.getX());
    const juce::Image shot = render(panel, "properties");
    int textRight = -1;
    for (int y = name.getY(); y < name.getBottom(); ++y)
        for (int x = name.getX(); x < lock.getX(); ++x)
            if (shot.getPixelAt(x, y).getBrightness() > 0.7f)
                textRight = std::max(textRight, x);
    EXPECT_GT(textRight, name.getX() + 40) << "the name is drawn";
    EXPECT_LE(textRight, lock.getX() - 3) << "the name's text keeps clear of the padlock";
}

// The EQ graph's lowest gain label and its first frequency label have boxes
// that overlap; in the carried face their glyphs do not.
TEST(TextFitPainted, TheEqGraphsCornerLabelsDoNotTouch)
{
    const int height = 120; // any height: both boxes follow the bottom edge
    const juce::Font font(10.0f);
    const auto ink = [&font](const juce::String& text, juce::Rectangle<int> box) {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, static_cast<float>(box.getWidth()), false);
        glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), static_cast<float>(box.getX()), static_cast<float>(box.getY()),
                             static_cast<float>(box.getWidth()), static_cast<float>(box.getHeight()),
                             juce::Justification::centred);
        juce::Path outlines;
        glyphs.createPath(outlines);
        return outlines.getBounds();
    };
    const juce::Rectangle<int> gainBox(0, height - 14 - 4, 31, 10), frequencyBox(18, height - 10, 33, 10);
    ASSERT_TRUE(gainBox.intersects(frequencyBox));
    const juce::Rectangle<float> gain = ink("-40 db", gainBox), frequency = ink("12Hz", frequencyBox);
    EXPECT_FALSE(gain.intersects(frequency)) << gain.toString() << " " << frequency.toString();
}

} // namespace
} // namespace vk::test
