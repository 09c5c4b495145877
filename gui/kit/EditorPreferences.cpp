#include "gui/kit/EditorPreferences.h"

#include "presets/FileReplace.h"
#include "presets/GuardedXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace vk::gui {

namespace {

// The framework's magic numbers, read as little-endian ints.
constexpr uint32_t kBinaryMagic = 'P' | ('R' << 8) | ('O' << 16) | (static_cast<uint32_t>('P') << 24);
constexpr uint32_t kCompressedMagic = 'C' | ('P' << 8) | ('R' << 16) | (static_cast<uint32_t>('P') << 24);

// The magic number and the count of the binary form.
constexpr size_t kHeaderBytes = 8;

// The XML form's limits: as much as is looked at; values may hold XML
// elements.
constexpr presets::XmlLimits kPreferencesXmlLimits{EditorPreferences::kMaxScanBytes, 16};

uint32_t readLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

// An entry's bytes in the binary form: key and value with their zeros.
size_t entryBytes(const juce::String& key, const juce::String& value)
{
    return key.getNumBytesAsUTF8() + value.getNumBytesAsUTF8() + 2;
}

// A zero-terminated string that ends before `end`; false when none does.
bool readString(const uint8_t*& p, const uint8_t* end, juce::String& text)
{
    const auto* zero = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    if (zero == nullptr)
        return false;
    text = presets::textFromBytes(p, static_cast<size_t>(zero - p));
    p = zero + 1;
    return true;
}

// How far a form was read.
enum class Parsed { Whole, Cut, Damaged };

using Entries = std::vector<PreferenceValues::Entry>;

// The count and the pairs after the magic number: Whole when every counted
// pair was read; Cut when the bytes end (or a string does not end inside
// them) first, with the pairs before in `entries`; Damaged without a count
// or with a negative one.
Parsed parseBinary(const uint8_t* p, size_t size, Entries& entries)
{
    if (size < 4)
        return Parsed::Damaged;
    const auto count = static_cast<int32_t>(readLittleEndian32(p));
    const uint8_t* end = p + size;
    p += 4;
    if (count < 0)
        return Parsed::Damaged;
    for (int32_t i = 0; i < count; ++i) {
        juce::String key;
        juce::String value;
        if (!readString(p, end, key) || !readString(p, end, value))
            return Parsed::Cut;
        if (key.isNotEmpty())
            entries.push_back({key, value});
    }
    return Parsed::Whole;
}

// The zlib stream after "CPRP", inflated up to `limit` bytes; false when
// the stream goes on beyond them.
bool inflateUpTo(const uint8_t* p, size_t size, size_t limit, juce::MemoryBlock& out)
{
    juce::MemoryInputStream compressed(p, size, false);
    juce::GZIPDecompressorInputStream inflater(compressed);
    out.reset();
    char buffer[4096];
    for (;;) {
        const int n = inflater.read(buffer, sizeof buffer);
        if (n <= 0)
            return true;
        if (out.getSize() + static_cast<size_t>(n) > limit) {
            out.append(buffer, limit - out.getSize());
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool parseXml(const void* data, size_t size, Entries& entries)
{
    juce::String error;
    const auto root = presets::parseGuardedXml(presets::textFromBytes(data, size), kPreferencesXmlLimits, error);
    if (root == nullptr || !root->hasTagName("PROPERTIES"))
        return false;
    for (const juce::XmlElement* e : root->getChildWithTagNameIterator("VALUE")) {
        const juce::String name = e->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        // A value that was XML is kept as the element itself.
        const juce::XmlElement* inner = e->getFirstChildElement();
        entries.push_back({name, inner != nullptr
                                     ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                     : e->getStringAttribute("val")});
    }
    return true;
}

PreferencesRead refused(PreferencesRead r, const juce::String& why)
{
    r.form = PreferencesForm::Damaged;
    r.cut = false;
    r.kept = 0;
    r.unread.clear();
    r.refusal = why;
    return r;
}

// What of a file cut when read was not read, if anything: the bytes past
// those looked at, or a last entry that runs past the end.
juce::String unreadPart(PreferencesForm form, bool headOnly, bool inflatedWhole, Parsed parsed)
{
    const juce::String scan(EditorPreferences::kMaxScanBytes / 1024);
    if (!inflatedWhole)
        return "what it inflates to past the first " + scan + " KiB was not read";
    if (headOnly)
        return "the file past its first " + scan + " KiB was not read";
    if (parsed == Parsed::Cut)
        return juce::String("an entry that runs past the end of ")
               + (form == PreferencesForm::CompressedBinary ? "what it inflates to" : "the file") + " was left out";
    return {};
}

// Whether `file` is a symbolic link that leads back to itself (directly or
// through other links), so that no file lies behind it.
bool isSymbolicLinkLoop(const juce::File& file)
{
    struct stat st {};
    return file.isSymbolicLink() && ::stat(file.getFullPathName().toRawUTF8(), &st) != 0 && errno == ELOOP;
}

} // namespace

bool isEditorPreferenceKey(const juce::String& key)
{
    using namespace preferenceKeys;
    for (const char* own :
         {kOldStyleConfigImported, kShowPopupOnClick, kShowPopupOnOver, kPopupDelayTime, kImportExportFolder})
        if (key == own)
            return true;
    return false;
}

// ---- PreferenceValues ---------------------------------------------------------------

PreferenceValues::PreferenceValues(std::vector<Entry> entries, int64_t* comparisons)
{
    const size_t n = entries.size();
    // The places in the order of their keys' bytes, and of the file for one
    // key: a run of one key keeps its first place with its last value.
    std::vector<const char*> keys(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = entries[i].key.toRawUTF8();
        order[i] = i;
    }
    int64_t compared = 0;
    const auto compare = [&](size_t a, size_t b) {
        ++compared;
        return std::strcmp(keys[a], keys[b]);
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<bool> repeated(n, false);
    for (size_t i = 0; i < n;) {
        size_t last = i;
        while (last + 1 < n && compare(order[i], order[last + 1]) == 0)
            repeated[order[++last]] = true;
        if (last != i)
            entries[order[i]].value = std::move(entries[order[last]].value);
        i = last + 1;
    }
    entries_.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (!repeated[i])
            entries_.push_back(std::move(entries[i]));
    if (comparisons != nullptr)
        *comparisons += compared;
}

const juce::String* PreferenceValues::find(const juce::String& key) const
{
    for (const Entry& e : entries_)
        if (e.key == key)
            return &e.value;
    return nullptr;
}

juce::String PreferenceValues::operator[](const juce::String& key) const
{
    const juce::String* value = find(key);
    return value != nullptr ? *value : juce::String();
}

bool PreferenceValues::set(const juce::String& key, const juce::String& value)
{
    for (Entry& e : entries_)
        if (e.key == key) {
            if (e.value == value)
                return false;
            e.value = value;
            return true;
        }
    entries_.push_back({key, value});
    return true;
}

void PreferenceValues::keepOnly(const std::vector<bool>& keep)
{
    size_t to = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (keep[i])
            entries_[to++] = std::move(entries_[i]);
    entries_.resize(to);
}

// ---- Reading and writing ------------------------------------------------------------

PreferencesRead readPreferences(const void* data, size_t size, uint64_t fileSize, PreferenceValues& values)
{
    constexpr size_t cap = EditorPreferences::kMaxFileBytes;
    PreferencesRead r;
    values = {};
    if (data == nullptr || size == 0)
        return r; // Missing
    size = std::min(size, EditorPreferences::kMaxScanBytes);
    const bool partial = fileSize > size; // only the file's first bytes are here
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool over = fileSize > cap;
    bool inflatedWhole = true;
    Entries entries;
    Parsed parsed = Parsed::Damaged;
    if (size >= 4 && readLittleEndian32(bytes) == kBinaryMagic) {
        r.form = PreferencesForm::Binary;
        parsed = parseBinary(bytes + 4, size - 4, entries);
    } else if (size >= 4 && readLittleEndian32(bytes) == kCompressedMagic) {
        r.form = PreferencesForm::CompressedBinary;
        juce::MemoryBlock inflated;
        inflatedWhole = inflateUpTo(bytes + 4, size - 4, EditorPreferences::kMaxScanBytes, inflated);
        over = over || inflated.getSize() > cap;
        parsed = parseBinary(static_cast<const uint8_t*>(inflated.getData()), inflated.getSize(), entries);
    } else {
        r.form = PreferencesForm::Xml;
        if (partial)
            return refused(r,
                           "an XML form larger than " + juce::String(EditorPreferences::kMaxScanBytes / 1024) + " KiB");
        parsed = parseXml(data, size, entries) ? Parsed::Whole : Parsed::Damaged;
    }
    if (parsed == Parsed::Damaged)
        return refused(r, "not a preferences file");
    PreferenceValues all(std::move(entries), &r.keyComparisons);
    r.found = all.size();
    size_t whole = kHeaderBytes;
    for (const PreferenceValues::Entry& e : all.entries())
        whole += entryBytes(e.key, e.value);
    over = over || whole > cap;
    if (!over) {
        // Within the cap a file is read whole or not at all.
        if (parsed != Parsed::Whole)
            return refused(r, "an entry runs past the end of the file");
        r.kept = all.size();
        values = std::move(all);
        return r;
    }

    // Cut: the editor's own keys first, then the others in file order while
    // they leave room for the editor's later values.
    const std::vector<PreferenceValues::Entry>& found = all.entries();
    std::vector<bool> keep(found.size(), false);
    size_t total = kHeaderBytes;
    for (const bool own : {true, false}) {
        const size_t limit = own ? cap : cap - EditorPreferences::kRoomLeftWhenCut;
        for (size_t i = 0; i < found.size(); ++i) {
            const size_t n = entryBytes(found[i].key, found[i].value);
            if (isEditorPreferenceKey(found[i].key) == own && total + n <= limit) {
                keep[i] = true;
                total += n;
            }
        }
    }
    all.keepOnly(keep);
    if (all.isEmpty())
        return refused(r, "no whole entry within " + juce::String(cap / 1024) + " KiB");
    r.kept = all.size();
    r.cut = true;
    r.unread = unreadPart(r.form, partial, inflatedWhole, parsed);
    values = std::move(all);
    return r;
}

PreferencesForm parsePreferences(const void* data, size_t size, PreferenceValues& values)
{
    return readPreferences(data, size, size, values).form;
}

juce::MemoryBlock writePreferences(const PreferenceValues& values, juce::StringArray* leftOut)
{
    const std::vector<PreferenceValues::Entry>& entries = values.entries();
    const size_t n = entries.size();
    // The magic number and the count, then each key and value with its zero.
    std::vector<size_t> sizes(n);
    size_t total = kHeaderBytes;
    for (size_t i = 0; i < n; ++i) {
        sizes[i] = entryBytes(entries[i].key, entries[i].value);
        total += sizes[i];
    }
    std::vector<bool> kept(n, true);
    for (const bool own : {false, true}) {
        for (size_t i = 0; i < n && total > EditorPreferences::kMaxFileBytes; ++i) {
            if (isEditorPreferenceKey(entries[i].key) != own)
                continue;
            kept[i] = false;
            total -= sizes[i];
            if (leftOut != nullptr)
                leftOut->add(entries[i].key);
        }
    }
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(kBinaryMagic));
    out.writeInt(static_cast<int>(std::count(kept.begin(), kept.end(), true)));
    for (size_t i = 0; i < n; ++i) {
        if (!kept[i])
            continue;
        out.writeString(entries[i].key);
        out.writeString(entries[i].value);
    }
    return out.getMemoryBlock();
}

// ---- EditorPreferences ----------------------------------------------------------

EditorPreferences::EditorPreferences(const juce::File& file, const EditorEnvironment& environment)
    : file_(file),
      environment_(environment)
{
    PreferencesRead read;
    if (file_.existsAsFile()) {
        juce::MemoryBlock bytes;
        uint64_t fileSize = 0;
        if (presets::readFileHead(file_, kMaxScanBytes, bytes, fileSize))
            read = readPreferences(bytes.getData(), bytes.getSize(), fileSize, values_);
        else
            read = refused(read, "it cannot be read");
    } else if (isSymbolicLinkLoop(file_)) {
        read = refused(read, "a symbolic link that loops, which the next change replaces with a file");
    } else {
        return; // none (a folder in its place is said when a change cannot be written)
    }
    form_ = read.form;
    cut_ = read.cut;
    const juce::String path = file_.getFullPathName();
    if (read.form == PreferencesForm::Damaged) {
        std::printf("Preferences : %s refused (%s): every preference at its default\n", path.toRawUTF8(),
                    read.refusal.toRawUTF8());
    } else if (read.cut) {
        juce::String line = path + " holds more than the " + juce::String(kMaxFileBytes / 1024)
                            + " KiB kept from it: cut to " + juce::String(read.kept) + " of ";
        if (read.unread.isEmpty())
            line << "its " << read.found << " entries (the editor's own first)";
        else
            line << "the " << read.found << " entries read (the editor's own among them first); " << read.unread;
        std::printf("Preferences : %s\n", line.toRawUTF8());
    }
    std::fflush(stdout);
}

EditorPreferences::~EditorPreferences()
{
    stopTimer();
    saveIfNeeded();
}

juce::String EditorPreferences::getValue(const juce::String& key, const juce::String& defaultValue) const
{
    const juce::String* value = values_.find(key);
    return value != nullptr ? *value : defaultValue;
}

int EditorPreferences::getIntValue(const juce::String& key, int defaultValue) const
{
    const juce::String* value = values_.find(key);
    return value != nullptr ? value->getIntValue() : defaultValue;
}

bool EditorPreferences::getBoolValue(const juce::String& key, bool defaultValue) const
{
    const juce::String* value = values_.find(key);
    return value != nullptr ? value->getIntValue() != 0 : defaultValue;
}

void EditorPreferences::setValue(const juce::String& key, const juce::var& value)
{
    if (key.isEmpty() || !values_.set(key, value.toString()))
        return;
    pending_ = true;
    dueAt_ = environment_.now() + kSaveDelayMs;
    startTimer(kSaveDelayMs);
}

void EditorPreferences::tick()
{
    if (!pending_) {
        stopTimer();
        return;
    }
    const int64_t left = dueAt_ - environment_.now();
    if (left > 0) {
        startTimer(static_cast<int>(left));
        return;
    }
    stopTimer();
    saveIfNeeded();
}

bool EditorPreferences::saveIfNeeded()
{
    if (!pending_)
        return true;
    // A failed write stays pending: the next change or the close tries again.
    juce::StringArray leftOut;
    const juce::MemoryBlock bytes = writePreferences(values_, &leftOut);
    if (!leftOut.isEmpty()) {
        std::printf("Preferences : %d of %d entries left out of %s, which holds at most %d KiB\n", leftOut.size(),
                    values_.size(), file_.getFullPathName().toRawUTF8(), static_cast<int>(kMaxFileBytes / 1024));
        std::fflush(stdout);
    }
    const juce::Result written = presets::writeFileReplacing(file_, bytes);
    if (written.failed()) {
        // Said once while the writes fail for one reason.
        if (written.getErrorMessage() != saveFailure_) {
            saveFailure_ = written.getErrorMessage();
            std::printf("Preferences : not saved, %s (tried again at the next change and when the editor closes)\n",
                        saveFailure_.toRawUTF8());
            std::fflush(stdout);
        }
        return false;
    }
    saveFailure_.clear();
    pending_ = false;
    return true;
}

} // namespace vk::gui
