#pragma once
// The editor's preferences, "plugin.prefs" in the save folder: a set of
// string values by key, kept in the framework's properties-file binary form
// ("PROP", a little-endian count, then key and value as zero-terminated
// UTF-8) and written 300 ms after the last change, through the one replace
// function for user files.
//
// The file comes from outside, so it is read by our own loader, never by the
// framework's (which takes a file of any size, inflates without bound and
// trusts its counts): at most 64 KiB of file; the binary form, the
// compressed form ("CPRP" and a zlib stream, inflated to at most 64 KiB) and
// the XML form (<PROPERTIES><VALUE name="..." val="..."/>..., through the XML
// guard), each as the framework writes it. A count is held against the bytes
// that are left and every string must end inside them. A file that fails any
// of this counts as absent: every key reads its default and the next change
// rewrites the file. What is written stays within the same cap (entries that
// would pass it are left out, and the standard output says how many).
//
// Message thread only.
#include "gui/kit/EditorEnvironment.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

namespace vk::gui {

// The keys the editor and its parts use, with the defaults they read when a
// key is absent.
namespace preferenceKeys {
inline constexpr const char* kOldStyleConfigImported = "OldStyleConfigImported"; // bool, default false
inline constexpr const char* kShowPopupOnClick = "MrvEditShowPopupOnClic"; // "yes" / "no"
inline constexpr const char* kShowPopupOnOver = "MrvEditShowPopupOnOver"; // "yes" / "no"
inline constexpr const char* kPopupDelayTime = "MrvPopupDelayTime"; // milliseconds
inline constexpr const char* kImportExportFolder = "ImportExportFolder"; // a folder path
inline constexpr const char* kShowPopupDefault = "yes";
inline constexpr int kPopupDelayDefault = 1000;
} // namespace preferenceKeys

// How a preferences file was read.
enum class PreferencesForm { Missing, Binary, CompressedBinary, Xml, Damaged };

// Parses the bytes of a preferences file into `values` (which is filled only
// when the whole file is good). Missing for no bytes, Damaged for anything
// the rules above refuse.
PreferencesForm parsePreferences(const void* data, size_t size, juce::StringPairArray& values);

// The bytes of the binary form of `values`, never more than the loader's
// cap (EditorPreferences::kMaxFileBytes), so that what is written always
// reads back. When the whole set would not fit, entries are left out until
// it does: first the keys the editor does not use, then its own, each in
// the order they were added (the oldest first). `leftOut`, when given,
// receives the keys left out.
juce::MemoryBlock writePreferences(const juce::StringPairArray& values, juce::StringArray* leftOut = nullptr);

class EditorPreferences final : public juce::PropertySet, private juce::Timer {
public:
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    static constexpr int kSaveDelayMs = 300;

    // Reads `file` now; "now" for the save delay comes from the environment's
    // clock (which tests may swap).
    EditorPreferences(const juce::File& file, const EditorEnvironment& environment);
    // Writes a pending change.
    ~EditorPreferences() override;

    const juce::File& getFile() const { return file_; }
    PreferencesForm loadedForm() const { return form_; }
    bool isWritePending() const { return pending_; }

    // Writes the file once the save delay has passed since the last change
    // (the timer's work; tests advance their clock and call it).
    void tick();
    // Writes a pending change now; false when the write failed.
    bool saveIfNeeded();

private:
    void propertyChanged() override;
    void timerCallback() override { tick(); }

    juce::File file_;
    const EditorEnvironment& environment_;
    PreferencesForm form_ = PreferencesForm::Missing;
    bool pending_ = false;
    int64_t dueAt_ = 0;
};

} // namespace vk::gui
