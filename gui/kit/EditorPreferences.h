#pragma once
// The editor's preferences, "plugin.prefs" in the save folder: a set of
// string values by key, kept in the framework's properties-file binary form
// ("PROP", a little-endian count, then key and value as zero-terminated
// UTF-8) and written 300 ms after the last change, through the one replace
// function for user files.
//
// The file comes from outside, so it is read by our own loader, never by the
// framework's (which takes a file of any size, inflates without bound and
// trusts its counts): the binary form, the compressed form ("CPRP" and a
// zlib stream) and the XML form (<PROPERTIES><VALUE name="..." val="..."/>...,
// through the XML guard), each as the framework writes it. A count is held
// against the bytes that are left and every string must end inside them.
// What is kept stays within 64 KiB (kMaxFileBytes, as written in the binary
// form). A file within that cap is read whole or not at all. A larger one
// (or one that inflates to more) is cut: of its first kMaxScanBytes (after
// inflating) the entries that are whole are read, the editor's own keys
// kept first, then the others in file order while they leave
// kRoomLeftWhenCut free for the editor's later values; an XML form larger
// than kMaxScanBytes is refused. A file refused counts as absent: every key
// reads its default and the next change rewrites the file. The standard
// output says when a file was cut or refused. What is written stays within
// the cap (entries that would pass it are left out, and the standard output
// says how many), and holds every entry that was kept when read unless the
// editor's own values need the room.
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

// Whether a key is one of the editor's own (preferenceKeys).
bool isEditorPreferenceKey(const juce::String& key);

struct PreferencesRead {
    PreferencesForm form = PreferencesForm::Missing;
    bool cut = false; // entries of the file were left out
    int found = 0; // the keys read from the file (before any was left out)
    int kept = 0; // the keys given in `values`
    juce::String refusal; // why a Damaged file was refused
};

// Reads the bytes of a preferences file into `values` by the rules above.
// `data` holds the file's first `size` bytes of `fileSize` (the whole file
// when they are equal; at most kMaxScanBytes are looked at).
PreferencesRead readPreferences(const void* data, size_t size, uint64_t fileSize, juce::StringPairArray& values);
// The same for a whole file in memory; the form it was read in.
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
    // How much of a larger file (or of what it inflates to) is looked at.
    static constexpr size_t kMaxScanBytes = 1024 * 1024;
    // What a cut file leaves free for the editor's own later values (a
    // folder path among them), so that writing them loses nothing kept.
    static constexpr size_t kRoomLeftWhenCut = 4 * 1024;
    static constexpr int kSaveDelayMs = 300;

    // Reads `file` now; "now" for the save delay comes from the environment's
    // clock (which tests may swap).
    EditorPreferences(const juce::File& file, const EditorEnvironment& environment);
    // Writes a pending change.
    ~EditorPreferences() override;

    const juce::File& getFile() const { return file_; }
    PreferencesForm loadedForm() const { return form_; }
    // Whether entries of the file were left out when it was read.
    bool wasCut() const { return cut_; }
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
    bool cut_ = false;
    bool pending_ = false;
    int64_t dueAt_ = 0;
};

} // namespace vk::gui
