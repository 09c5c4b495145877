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

// The XML form's limits: the file's own cap; values may hold XML elements.
constexpr presets::XmlLimits kPreferencesXmlLimits{EditorPreferences::kMaxFileBytes, 16};

uint32_t readLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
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

// The count and the pairs after the magic number.
bool parseBinary(const uint8_t* p, size_t size, juce::StringPairArray& values)
{
    if (size < 4)
        return false;
    const auto count = static_cast<int32_t>(readLittleEndian32(p));
    const uint8_t* end = p + size;
    p += 4;
    // Each pair takes at least its two terminating zeros.
    if (count < 0 || static_cast<uint64_t>(count) * 2 > static_cast<uint64_t>(end - p))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        juce::String key;
        juce::String value;
        if (!readString(p, end, key) || !readString(p, end, value))
            return false;
        if (key.isNotEmpty())
            values.set(key, value);
    }
    return true;
}

// The zlib stream after "CPRP", inflated up to the file cap.
bool inflateCapped(const uint8_t* p, size_t size, juce::MemoryBlock& out)
{
    juce::MemoryInputStream compressed(p, size, false);
    juce::GZIPDecompressorInputStream inflater(compressed);
    out.reset();
    char buffer[4096];
    for (;;) {
        const int n = inflater.read(buffer, sizeof buffer);
        if (n <= 0)
            return true;
        if (out.getSize() + static_cast<size_t>(n) > EditorPreferences::kMaxFileBytes)
            return false;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool parseXml(const void* data, size_t size, juce::StringPairArray& values)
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
        values.set(name, inner != nullptr ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : e->getStringAttribute("val"));
    }
    return true;
}

} // namespace

PreferencesForm parsePreferences(const void* data, size_t size, juce::StringPairArray& values)
{
    if (data == nullptr || size == 0)
        return PreferencesForm::Missing;
    if (size > EditorPreferences::kMaxFileBytes)
        return PreferencesForm::Damaged;
    const auto* bytes = static_cast<const uint8_t*>(data);
    juce::StringPairArray read;
    PreferencesForm form = PreferencesForm::Damaged;
    if (size >= 4 && readLittleEndian32(bytes) == kBinaryMagic) {
        if (parseBinary(bytes + 4, size - 4, read))
            form = PreferencesForm::Binary;
    } else if (size >= 4 && readLittleEndian32(bytes) == kCompressedMagic) {
        juce::MemoryBlock inflated;
        if (inflateCapped(bytes + 4, size - 4, inflated)
            && parseBinary(static_cast<const uint8_t*>(inflated.getData()), inflated.getSize(), read))
            form = PreferencesForm::CompressedBinary;
    } else if (parseXml(data, size, read)) {
        form = PreferencesForm::Xml;
    }
    if (form != PreferencesForm::Damaged)
        values.addArray(read);
    return form;
}

juce::MemoryBlock writePreferences(const juce::StringPairArray& values, juce::StringArray* leftOut)
{
    const juce::StringArray& keys = values.getAllKeys();
    const juce::StringArray& texts = values.getAllValues();
    const int n = values.size();
    // The magic number and the count, then each key and value with its zero.
    std::vector<size_t> entryBytes(static_cast<size_t>(n));
    size_t total = 8;
    for (int i = 0; i < n; ++i) {
        entryBytes[static_cast<size_t>(i)] = keys[i].getNumBytesAsUTF8() + texts[i].getNumBytesAsUTF8() + 2;
        total += entryBytes[static_cast<size_t>(i)];
    }
    std::vector<bool> kept(static_cast<size_t>(n), true);
    const auto ownKey = [](const juce::String& key) {
        using namespace preferenceKeys;
        for (const char* own :
             {kOldStyleConfigImported, kShowPopupOnClick, kShowPopupOnOver, kPopupDelayTime, kImportExportFolder})
            if (key == own)
                return true;
        return false;
    };
    for (const bool own : {false, true}) {
        for (int i = 0; i < n && total > EditorPreferences::kMaxFileBytes; ++i) {
            if (ownKey(keys[i]) != own)
                continue;
            kept[static_cast<size_t>(i)] = false;
            total -= entryBytes[static_cast<size_t>(i)];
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
    if (!presets::readFileCapped(file_, kMaxFileBytes, bytes)) {
        form_ = PreferencesForm::Damaged;
        return;
    }
    juce::StringPairArray values;
    form_ = parsePreferences(bytes.getData(), bytes.getSize(), values);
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
