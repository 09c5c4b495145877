#include "gui/kit/EditorPreferences.h"

#include "presets/FileReplace.h"
#include "presets/GuardedXml.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The count and the pairs after the magic number: Whole when every counted
// pair was read; Cut when the bytes end (or a string does not end inside
// them) first, with the pairs before in `entries`; Damaged without a count
// or with a negative one.
Parsed parseBinary(const uint8_t* p, size_t size, juce::StringPairArray& entries)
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
            entries.set(key, value);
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

bool parseXml(const void* data, size_t size, juce::StringPairArray& entries)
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
        entries.set(name, inner != nullptr
                              ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : e->getStringAttribute("val"));
    }
    return true;
}

PreferencesRead refused(PreferencesRead r, const juce::String& why)
{
    r.form = PreferencesForm::Damaged;
    r.cut = false;
    r.kept = 0;
    r.refusal = why;
    return r;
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

PreferencesRead readPreferences(const void* data, size_t size, uint64_t fileSize, juce::StringPairArray& values)
{
    constexpr size_t cap = EditorPreferences::kMaxFileBytes;
    PreferencesRead r;
    if (data == nullptr || size == 0)
        return r; // Missing
    size = std::min(size, EditorPreferences::kMaxScanBytes);
    const bool partial = fileSize > size; // only the file's first bytes are here
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool over = fileSize > cap;
    juce::StringPairArray all;
    Parsed parsed = Parsed::Damaged;
    if (size >= 4 && readLittleEndian32(bytes) == kBinaryMagic) {
        r.form = PreferencesForm::Binary;
        parsed = parseBinary(bytes + 4, size - 4, all);
    } else if (size >= 4 && readLittleEndian32(bytes) == kCompressedMagic) {
        r.form = PreferencesForm::CompressedBinary;
        juce::MemoryBlock inflated;
        inflateUpTo(bytes + 4, size - 4, EditorPreferences::kMaxScanBytes, inflated);
        over = over || inflated.getSize() > cap;
        parsed = parseBinary(static_cast<const uint8_t*>(inflated.getData()), inflated.getSize(), all);
    } else {
        r.form = PreferencesForm::Xml;
        if (partial)
            return refused(r,
                           "an XML form larger than " + juce::String(EditorPreferences::kMaxScanBytes / 1024) + " KiB");
        parsed = parseXml(data, size, all) ? Parsed::Whole : Parsed::Damaged;
    }
    if (parsed == Parsed::Damaged)
        return refused(r, "not a preferences file");
    r.found = all.size();
    size_t whole = kHeaderBytes;
    for (int i = 0; i < all.size(); ++i)
        whole += entryBytes(all.getAllKeys()[i], all.getAllValues()[i]);
    over = over || whole > cap;
    if (!over) {
        // Within the cap a file is read whole or not at all.
        if (parsed != Parsed::Whole)
            return refused(r, "an entry runs past the end of the file");
        values.addArray(all);
        r.kept = all.size();
        return r;
    }

    // Cut: the editor's own keys first, then the others in file order while
    // they leave room for the editor's later values.
    const juce::StringArray& keys = all.getAllKeys();
    const juce::StringArray& texts = all.getAllValues();
    std::vector<bool> keep(static_cast<size_t>(all.size()), false);
    size_t total = kHeaderBytes;
    for (const bool own : {true, false}) {
        const size_t limit = own ? cap : cap - EditorPreferences::kRoomLeftWhenCut;
        for (int i = 0; i < all.size(); ++i) {
            const size_t n = entryBytes(keys[i], texts[i]);
            if (isEditorPreferenceKey(keys[i]) == own && total + n <= limit) {
                keep[static_cast<size_t>(i)] = true;
                total += n;
            }
        }
    }
    for (int i = 0; i < all.size(); ++i)
        if (keep[static_cast<size_t>(i)]) {
            values.set(keys[i], texts[i]);
            ++r.kept;
        }
    if (r.kept == 0)
        return refused(r, "no whole entry within " + juce::String(cap / 1024) + " KiB");
    r.cut = true;
    return r;
}

PreferencesForm parsePreferences(const void* data, size_t size, juce::StringPairArray& values)
{
    return readPreferences(data, size, size, values).form;
}

juce::MemoryBlock writePreferences(const juce::StringPairArray& values, juce::StringArray* leftOut)
{
    const juce::StringArray& keys = values.getAllKeys();
    const juce::StringArray& texts = values.getAllValues();
    const int n = values.size();
    // The magic number and the count, then each key and value with its zero.
    std::vector<size_t> sizes(static_cast<size_t>(n));
    size_t total = kHeaderBytes;
    for (int i = 0; i < n; ++i) {
        sizes[static_cast<size_t>(i)] = entryBytes(keys[i], texts[i]);
        total += sizes[static_cast<size_t>(i)];
    }
    std::vector<bool> kept(static_cast<size_t>(n), true);
    for (const bool own : {false, true}) {
        for (int i = 0; i < n && total > EditorPreferences::kMaxFileBytes; ++i) {
            if (isEditorPreferenceKey(keys[i]) != own)
                continue;
            kept[static_cast<size_t>(i)] = false;
            total -= sizes[static_cast<size_t>(i)];
            if (leftOut != nullptr)
                leftOut->add(keys[i]);
        }
    }
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(kBinaryMagic));
    out.writeInt(static_cast<int>(std::count(kept.begin(), kept.end(), true)));
    for (int i = 0; i < n; ++i) {
        if (!kept[static_cast<size_t>(i)])
            continue;
        out.writeString(keys[i]);
        out.writeString(texts[i]);
    }
    return out.getMemoryBlock();
}

// ---- EditorPreferences ----------------------------------------------------------

EditorPreferences::EditorPreferences(const juce::File& file, const EditorEnvironment& environment)
    : file_(file),
      environment_(environment)
{
    if (!file_.existsAsFile())
        return;
    juce::MemoryBlock bytes;
    uint64_t fileSize = 0;
    juce::StringPairArray values;
    PreferencesRead read;
    if (presets::readFileHead(file_, kMaxScanBytes, bytes, fileSize))
        read = readPreferences(bytes.getData(), bytes.getSize(), fileSize, values);
    else
        read = {PreferencesForm::Damaged, false, 0, 0, "it cannot be read"};
    form_ = read.form;
    cut_ = read.cut;
    if (read.form == PreferencesForm::Damaged)
        std::printf("Preferences : %s refused (%s): every preference at its default\n",
                    file_.getFullPathName().toRawUTF8(), read.refusal.toRawUTF8());
    else if (read.cut)
        std::printf("Preferences : %s holds more than the %d KiB read from it: cut to %d of %d entries (the "
                    "editor's own first)\n",
                    file_.getFullPathName().toRawUTF8(), static_cast<int>(kMaxFileBytes / 1024), read.kept, read.found);
    std::fflush(stdout);
    // An empty file reads as none; the framework's own would too.
    for (int i = 0; i < values.size(); ++i)
        getAllProperties().set(values.getAllKeys()[i], values.getAllValues()[i]);
}

EditorPreferences::~EditorPreferences()
{
    stopTimer();
    saveIfNeeded();
}

void EditorPreferences::propertyChanged()
{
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
    const juce::MemoryBlock bytes = writePreferences(getAllProperties(), &leftOut);
    if (!leftOut.isEmpty()) {
        std::printf("Preferences : %d of %d entries left out of %s, which holds at most %d KiB\n", leftOut.size(),
                    getAllProperties().size(), file_.getFullPathName().toRawUTF8(),
                    static_cast<int>(kMaxFileBytes / 1024));
        std::fflush(stdout);
    }
    if (presets::writeFileReplacing(file_, bytes).failed())
        return false;
    pending_ = false;
    return true;
}

} // namespace vk::gui
