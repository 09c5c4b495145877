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
// reads its default and the next change rewrites the file. A symbolic link
// that loops in the file's place is refused alike (no file lies behind it,
// and the rewrite replaces the link). The standard output says when a file
// was cut (and what of it was not read) or refused, and when a change could
// not be saved (a folder in the file's place, which is left as it is). What
// is written stays within the cap (entries that would pass it are left out,
// and the standard output says how many), and holds every entry that was
// kept when read unless the editor's own values need the room.
//
// A key that comes more than once keeps its first place and its last value,
// as when the entries are set one by one. Reading takes time in proportion
// to the entries read (and their keys' sorting for that rule), never to their
// square: the values are held in the order read, and the editor looks up its
// few keys one at a time.
//
// Message thread only.
#include "gui/kit/EditorEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Values by key, each key once, in the order the keys first came. Keys are
// told apart case for case, as the framework's properties files tell them.
class PreferenceValues {
public:
    struct Entry {
        juce::String key;
        juce::String value;
        bool operator==(const Entry&) const = default;
    };

    PreferenceValues() = default;
    // `entries` in their order, a key that comes again setting the value of
    // its first place. The keys are sorted to find those that come again:
    // about n log2 n comparisons for n entries, which `comparisons` (when
    // given) counts.
    explicit PreferenceValues(std::vector<Entry> entries, int64_t* comparisons = nullptr);

    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // The value of `key`; nullptr when it is absent.
    const juce::String* find(const juce::String& key) const;
    bool contains(const juce::String& key) const { return find(key) != nullptr; }
    // The value of `key`; empty when it is absent.
    juce::String operator[](const juce::String& key) const;
    // Sets the value of `key` in its place, or adds the key last; false when
    // it held that value already.
    bool set(const juce::String& key, const juce::String& value);
    // Keeps the entries whose places are marked in `keep` (one a place), in
    // their order.
    void keepOnly(const std::vector<bool>& keep);
    bool operator==(const PreferenceValues&) const = default;

private:
    std::vector<Entry> entries_;
};

struct PreferencesRead {
    PreferencesForm form = PreferencesForm::Missing;
    bool cut = false; // entries of the file were left out
    int found = 0; // the keys read from the file (before any was left out)
    int kept = 0; // the keys given in `values`
    juce::String unread; // what of the file was not read, when something was
    juce::String refusal; // why a Damaged file was refused
    int64_t keyComparisons = 0; // how many times two keys were compared
};

// Reads the bytes of a preferences file into `values` (which it replaces)
// by the rules above. `data` holds the file's first `size` bytes of
// `fileSize` (the whole file when they are equal; at most kMaxScanBytes are
// looked at).
PreferencesRead readPreferences(const void* data, size_t size, uint64_t fileSize, PreferenceValues& values);
// The same for a whole file in memory; the form it was read in.
PreferencesForm parsePreferences(const void* data, size_t size, PreferenceValues& values);

// The bytes of the binary form of `values`, never more than the loader's
// cap (EditorPreferences::kMaxFileBytes), so that what is written always
// reads back. When the whole set would not fit, entries are left out until
// it does: first the keys the editor does not use, then its own, each in
// the order they were added (the oldest first). `leftOut`, when given,
// receives the keys left out.
juce::MemoryBlock writePreferences(const PreferenceValues& values, juce::StringArray* leftOut = nullptr);

class EditorPreferences final : private juce::Timer {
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
    // What is held: the values read and those set since.
    const PreferenceValues& values() const { return values_; }

    // A value, or `defaultValue` when its key is absent; numbers and flags
    // read from their text as the framework's property sets read them.
    juce::String getValue(const juce::String& key, const juce::String& defaultValue) const;
    int getIntValue(const juce::String& key, int defaultValue) const;
    bool getBoolValue(const juce::String& key, bool defaultValue) const;
    // Sets a value as its text (a flag as "1" or "0"); a change is written
    // once the save delay has passed. An empty key is ignored.
    void setValue(const juce::String& key, const juce::var& value);

    // Writes the file once the save delay has passed since the last change
    // (the timer's work; tests advance their clock and call it).
    void tick();
    // Writes a pending change now; false when the write failed (the standard
    // output says why, once until a write succeeds or fails otherwise).
    bool saveIfNeeded();

private:
    void timerCallback() override { tick(); }

    juce::File file_;
    const EditorEnvironment& environment_;
    PreferenceValues values_;
    PreferencesForm form_ = PreferencesForm::Missing;
    bool cut_ = false;
    bool pending_ = false;
    int64_t dueAt_ = 0;
    juce::String saveFailure_; // the last failed write's reason, as said
};

} // namespace vk::gui
