/*
 * Reads and writes preset files and keeps their header values in memory. parseFile cuts the bytes
 * into header, flags and payload; extractPayload then inflates the payload, takeHeader copies the
 * header values out, and a chunk handler receives the sound. Writing goes the other way:
 * buildHeaderBlock makes the header from the values, and assembleFile joins it to a fresh payload
 * in save or to the old bytes in rewriteHeader. Whether a preset is the user's is worked out from
 * its folders and kept as the attribute "Fact_User", which is left out of the file.
 */
#include "presets/MorvanePreset.h"

#include "presets/ByteReader.h"
#include "presets/FileReplace.h"
#include "presets/GuardedXml.h"

#include <cstring>
#include <string>
#include <vector>

namespace vk::presets {
namespace {

constexpr uint8_t kXmlMarker[4] = {'X', 'M', 'L', 0};
constexpr uint8_t kDataMarker[5] = {'D', 'A', 'T', 'A', 0};

// A file's parts, read from memory.
struct ParsedFile {
    bool xmlMarker = false;
    bool headerParsed = false; // the header element named the type tag
    // Tells a header without a PresetId element from one with empty values; takeHeader keeps the
    // preset's id and name in the first case.
    bool hasPresetId = false;
    juce::String id;
    juce::String name;
    std::vector<std::pair<juce::String, juce::String>> attributes;
    size_t headerOffset = 0; // the header block: the length's bytes after it
    size_t headerSize = 0;
    bool dataMarker = false;
    uint32_t flags = 0;
    size_t payloadOffset = 0; // after the flags
    size_t flagsOffset = 0; // where the flags start
    juce::String error; // why the file is not whole
};

// Reads the zero-terminated string at pos (up to the end when no zero
// follows; pos moves past its zero) and tells whether it equals marker.
bool readMarker(const uint8_t* b, size_t n, size_t& pos, const char* marker)
{
    // pos moves on whether or not the word matches, and stops at n at the latest, so callers can
    // compute n - pos without wrapping below zero. For "XML" at the start, end stops at 3 and pos
    // becomes 4.
    size_t end = pos;
    while (end < n && b[end] != 0)
        ++end;
    const size_t len = end - pos;
    const bool equal = len == std::strlen(marker) && std::memcmp(b + pos, marker, len) == 0;
    pos = end < n ? end + 1 : n;
    return equal;
}

void parseHeaderText(const juce::String& text, const juce::String& typeTag, ParsedFile& f)
{
    juce::String error;
    const std::unique_ptr<juce::XmlElement> root = parseGuardedXml(text, kPresetHeaderXmlLimits, error);
    if (root == nullptr) {
        f.error = "preset header: " + error;
        return;
    }
    // Another root tag is not an error here: headerParsed stays false, which readFileParts turns
    // into a refusal and takeHeader into values left as they are.
    if (!root->getTagName().equalsIgnoreCase(typeTag))
        return;
    f.headerParsed = true;
    for (const juce::XmlElement* child : root->getChildIterator()) {
        if (child->getTagName().equalsIgnoreCase("PresetId")) {
            f.hasPresetId = true;
            // Both values start afresh, so a second PresetId element replaces the first one whole,
            // and an element without a name gives "Untitled".
            f.id = {};
            f.name = "Untitled";
            for (int i = 0; i < child->getNumAttributes(); ++i) {
                if (child->getAttributeName(i).equalsIgnoreCase("ids"))
                    f.id = child->getAttributeValue(i);
                else if (child->getAttributeName(i).equalsIgnoreCase("name"))
                    f.name = child->getAttributeValue(i);
            }
        } else if (child->getTagName().equalsIgnoreCase("PresetAttributes")) {
            for (int i = 0; i < child->getNumAttributes(); ++i)
                f.attributes.emplace_back(child->getAttributeName(i), child->getAttributeValue(i));
        }
    }
}

// Reads the markers, the header and the flags. f.error is set when the
// file is not whole (a cut header, a header beyond the limit, no "DATA").
ParsedFile parseFile(const juce::MemoryBlock& data, const juce::String& typeTag)
{
    ParsedFile f;
    const auto* b = static_cast<const uint8_t*>(data.getData());
    const size_t n = data.getSize();
    size_t pos = 0;
    if (readMarker(b, n, pos, "XML")) {
        f.xmlMarker = true;
        if (n - pos < 4) {
            f.error = "preset file cut inside its header length";
            return f;
        }
        const int32_t len = static_cast<int32_t>(readLe32(b + pos));
        pos += 4;
        if (len < 0 || static_cast<size_t>(len) > MorvanePreset::kMaxHeaderBytes) {
            f.error = "preset header length " + juce::String(len) + " out of range";
            return f;
        }
        if (static_cast<size_t>(len) > n - pos) {
            f.error = "preset file cut inside its header";
            return f;
        }
        f.headerOffset = pos;
        f.headerSize = static_cast<size_t>(len);
        // One character per byte; the text ends at the first zero byte.
        std::u32string text;
        for (int32_t i = 0; i < len && b[pos + static_cast<size_t>(i)] != 0; ++i)
            text.push_back(b[pos + static_cast<size_t>(i)]);
        // Skips the full stated length even when the text ended at an earlier zero byte, because
        // the data marker follows the counted bytes.
        pos += static_cast<size_t>(len);
        parseHeaderText(juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(text.c_str()))),
                        typeTag, f);
        if (f.error.isNotEmpty())
            return f;
    }
    if (!readMarker(b, n, pos, "DATA")) {
        f.error = "preset file without its data marker";
        return f;
    }
    f.dataMarker = true;
    if (n - pos < 4) {
        f.error = "preset file cut inside its flags";
        return f;
    }
    f.flagsOffset = pos;
    f.flags = readLe32(b + pos);
    f.payloadOffset = pos + 4;
    return f;
}

// The header values of a parsed file, where its header named the type tag.
void takeHeader(const ParsedFile& f, juce::String& id, juce::String& name, MorvanePreset::Attributes& attributes)
{
    if (!f.headerParsed)
        return;
    if (f.hasPresetId) {
        id = f.id;
        name = f.name;
    }
    // Adds to the map without clearing it, so callers empty it first. Going round setAttribute
    // keeps a read from notifying the manager or marking the preset modified.
    for (const auto& [k, v] : f.attributes)
        attributes.emplace(k, v);
}

// The payload, inflated when the flags say so, refused beyond the cap.
juce::Result extractPayload(const juce::MemoryBlock& data, const ParsedFile& f, juce::MemoryBlock& payload)
{
    const auto* b = static_cast<const uint8_t*>(data.getData());
    // Needs a file that parseFile accepted: payloadOffset is then set past the flags and is at
    // most the data's size, so the subtraction cannot wrap.
    const size_t size = data.getSize() - f.payloadOffset;
    if ((f.flags & 1u) == 0) {
        if (size > MorvanePreset::kMaxPayloadBytes)
            return juce::Result::fail("preset payload larger than 1 MiB");
        payload.replaceAll(b + f.payloadOffset, size);
        return juce::Result::ok();
    }
    juce::MemoryInputStream raw(b + f.payloadOffset, size, false);
    juce::GZIPDecompressorInputStream inflater(&raw, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream out(payload, false);
    char buffer[16384];
    size_t total = 0;
    for (;;) {
        const int got = inflater.read(buffer, sizeof(buffer));
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
        // Tested before the write, so the block never receives more than the cap however far the
        // stream would expand; at most one 16 KiB buffer is inflated beyond it.
        if (total > MorvanePreset::kMaxPayloadBytes)
            return juce::Result::fail("preset payload inflates beyond 1 MiB");
        out.write(buffer, static_cast<size_t>(got));
    }
    out.flush();
    payload.setSize(out.getDataSize());
    return juce::Result::ok();
}

// Keeps the header in 7-bit ASCII, which the reader needs because it takes one character per byte.
// Characters outside 32 to 126, and also ^ and `, become decimal references: a line feed gives
// &#10; and character 233 gives &#233;.
void appendEscaped(juce::String& out, const juce::String& value)
{
    for (auto p = value.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        switch (c) {
        case '&':
            out << "&amp;";
            break;
        case '"':
            out << "&quot;";
            break;
        case '<':
            out << "&lt;";
            break;
        case '>':
            out << "&gt;";
            break;
        default:
            if (c >= 32 && c <= 126 && c != '^' && c != '`')
                out += juce::String::charToString(c);
            else
                out << "&#" << juce::String(static_cast<int>(c)) << ";";
        }
    }
}

} // namespace

// readHeader needs typeTag_, path_ and manager_ set, and it can already ask the manager about
// attributes while the preset is being built. The extension keeps its dot: "a.b.xyz" gives ".xyz",
// and a directory or a name without a dot gives none.
MorvanePreset::MorvanePreset(MorvanePresetManagerInterface* manager, const juce::File& path,
                             const juce::String& typeTag)
    : manager_(manager),
      typeTag_(typeTag),
      path_(path)
{
    readHeader();
    const juce::String fileName = path_.getFileName();
    extension_ = !path_.isDirectory() && fileName.containsChar('.') ? fileName.fromLastOccurrenceOf(".", true, false)
                                                                    : juce::String();
}

// The path is built from id_ and extension_, so both must be set before. Marking the preset as a
// user preset notifies the manager, when there is one, from inside the constructor, before the
// caller holds the object.
MorvanePreset::MorvanePreset(MorvanePresetManagerInterface* manager, const juce::String& typeTag,
                             const juce::String& extension, const juce::File& root, const juce::String& id)
    : manager_(manager),
      typeTag_(typeTag),
      id_(id.isNotEmpty() ? id : makeTimeId()),
      extension_(extension),
      root_(root),
      modified_(true)
{
    path_ = root_.getChildFile("User").getChildFile(id_ + extension_);
    setAttribute("Fact_User", "User", true);
}

juce::String MorvanePreset::makeTimeId()
{
    return "U_" + juce::String(juce::Time::currentTimeMillis());
}

std::unique_ptr<MorvanePreset> MorvanePreset::copyToUserFolder(const juce::File& folder, juce::Result* result,
                                                               const juce::String& newId) const
{
    auto copy = std::make_unique<MorvanePreset>(*this);
    copy->id_ = newId.isNotEmpty() ? newId : makeTimeId();
    copy->path_ = folder.getChildFile(copy->id_ + extension_);
    // Set directly because setAttribute can return early, leaving the flag alone, when the
    // original already carries the value "User".
    copy->modified_ = true;
    copy->setAttribute("Fact_User", "User", true);

    juce::Result r = juce::Result::ok();
    // The copy's file starts as the original's bytes, so its payload is the stored sound, not the
    // live one. rewriteHeader then puts in the new id and the header values held in memory,
    // unsaved edits included; it acts because "Fact_User" was set above. With no source file, or
    // with equal paths, nothing is written and the result is ok.
    if (path_.existsAsFile() && path_ != copy->path_) {
        juce::MemoryBlock bytes;
        if (!readFileCapped(path_, kMaxFileBytes, bytes))
            r = juce::Result::fail("cannot read \"" + path_.getFullPathName() + "\"");
        else
            r = writeFileReplacing(copy->path_, bytes);
        if (r.wasOk())
            r = copy->rewriteHeader();
    }
    if (result != nullptr)
        *result = r;
    return copy;
}

juce::Result MorvanePreset::checkFileData(const juce::MemoryBlock& data, const juce::String& typeTag)
{
    juce::MemoryBlock header, payload;
    return readFileParts(data, typeTag, header, payload);
}

juce::Result MorvanePreset::readFileParts(const juce::MemoryBlock& data, const juce::String& typeTag,
                                          juce::MemoryBlock& header, juce::MemoryBlock& payload)
{
    if (data.getSize() > kMaxFileBytes)
        return juce::Result::fail("preset file larger than 4 MiB");
    const ParsedFile f = parseFile(data, typeTag);
    if (f.error.isNotEmpty())
        return juce::Result::fail(f.error);
    if (!f.headerParsed)
        return juce::Result::fail("not a " + typeTag + " file");
    // Inflates into a local block so that a refused payload leaves the caller's header and payload
    // as they were.
    juce::MemoryBlock inflated;
    if (const juce::Result r = extractPayload(data, f, inflated); r.failed())
        return r;
    header.replaceAll(static_cast<const char*>(data.getData()) + f.headerOffset, f.headerSize);
    payload.swapWith(inflated);
    return juce::Result::ok();
}

void MorvanePreset::forgetFileless()
{
    attributes_ = builtInAttributes_.value_or(Attributes());
    deriveKind();
}

void MorvanePreset::readHeader()
{
    attributes_.clear();
    if (!path_.existsAsFile()) {
        forgetFileless();
        return;
    }
    juce::MemoryBlock data;
    if (readFileCapped(path_, kMaxFileBytes, data)) {
        // The error is not consulted: a file cut after a readable header still yields its header
        // values here, whereas load refuses it. modified_ is left for the caller to clear.
        const ParsedFile f = parseFile(data, typeTag_);
        takeHeader(f, id_, name_, attributes_);
    }
    deriveKind();
}

juce::Result MorvanePreset::load(MorvanePresetChunkInterface* handler)
{
    if (!path_.existsAsFile()) {
        forgetFileless();
        modified_ = false;
        return juce::Result::ok();
    }
    juce::MemoryBlock data;
    if (!readFileCapped(path_, kMaxFileBytes, data))
        return juce::Result::fail("cannot read \"" + path_.getFullPathName()
                                  + "\" (missing, unreadable or over 4 MiB)");
    const ParsedFile f = parseFile(data, typeTag_);
    if (f.error.isNotEmpty())
        return juce::Result::fail(f.error);
    juce::MemoryBlock payload;
    if (const juce::Result r = extractPayload(data, f, payload); r.failed())
        return r;
    // The handler comes before the header values, and its failure returns before the preset has
    // changed; a header taken earlier would have to be undone.
    if (handler != nullptr) {
        juce::MemoryInputStream in(payload, false);
        if (const juce::Result r = handler->readChunk(in); r.failed())
            return r;
    }
    attributes_.clear();
    takeHeader(f, id_, name_, attributes_);
    deriveKind();
    modified_ = false;
    return juce::Result::ok();
}

juce::MemoryBlock MorvanePreset::buildHeaderBlock() const
{
    juce::String text;
    text << "<" << typeTag_ << "><PresetId ids=\"";
    appendEscaped(text, id_);
    text << "\" name=\"";
    appendEscaped(text, name_);
    text << "\"/>";
    for (const auto& [key, value] : attributes_) {
        if (key == "Fact_User" || (manager_ != nullptr && !manager_->isStoredAttribute(key)))
            continue;
        // One element per value, because XML forbids the same attribute twice in one element and a
        // key may hold several values: values A and B of key K give two PresetAttributes elements.
        // Keys go out unescaped, so they must be valid XML names.
        text << "<PresetAttributes " << key << "=\"";
        appendEscaped(text, value);
        text << "\"/>";
    }
    text << "</" << typeTag_ << ">";
    juce::MemoryBlock block(text.toRawUTF8(), text.getNumBytesAsUTF8());
    block.append("", 1);
    return block;
}

namespace {

// tail begins with the flags, not with the payload: save puts them in front of the compressed
// sound, and rewriteHeader passes on the old ones.
juce::MemoryBlock assembleFile(const juce::MemoryBlock& header, const void* tail, size_t tailSize)
{
    juce::MemoryOutputStream out;
    out.write(kXmlMarker, sizeof(kXmlMarker));
    out.writeInt(static_cast<int>(header.getSize()));
    out.write(header.getData(), header.getSize());
    out.write(kDataMarker, sizeof(kDataMarker));
    out.write(tail, tailSize);
    return out.getMemoryBlock();
}

} // namespace

juce::Result MorvanePreset::save(MorvanePresetChunkInterface* handler)
{
    juce::MemoryOutputStream tail;
    tail.writeInt(1); // flags: compressed
    {
        // The inner scope ends the compressor before tail is read, so the zlib stream is complete
        // in it. Without a handler the payload is an empty compressed stream; a handler's error
        // leaves the old file untouched.
        juce::GZIPCompressorOutputStream zip(tail, 9);
        if (handler != nullptr)
            if (const juce::Result r = handler->writeChunk(zip); r.failed())
                return r;
        zip.flush();
    }
    const juce::MemoryBlock file = assembleFile(buildHeaderBlock(), tail.getData(), tail.getDataSize());
    return writeFileReplacing(path_, file);
}

// Swaps the header and leaves flags and payload bytes alone, so the stored sound is neither
// inflated nor replaced by the live one. A preset that is not the user's, or has no file, is a
// success without a write.
juce::Result MorvanePreset::rewriteHeader()
{
    if (!isUserPreset() || !path_.existsAsFile())
        return juce::Result::ok();
    juce::MemoryBlock data;
    if (!readFileCapped(path_, kMaxFileBytes, data))
        return juce::Result::fail("cannot read \"" + path_.getFullPathName() + "\" (unreadable or over 4 MiB)");
    const auto* b = static_cast<const uint8_t*>(data.getData());
    const size_t n = data.getSize();
    size_t pos = 0;
    if (!readMarker(b, n, pos, "XML") || n - pos < 4)
        return juce::Result::fail("not a preset file");
    const int32_t len = static_cast<int32_t>(readLe32(b + pos));
    pos += 4;
    if (len < 0 || static_cast<size_t>(len) > n - pos)
        return juce::Result::fail("not a preset file");
    pos += static_cast<size_t>(len);
    if (!readMarker(b, n, pos, "DATA"))
        return juce::Result::fail("not a preset file");
    const juce::MemoryBlock file = assembleFile(buildHeaderBlock(), b + pos, n - pos);
    return writeFileReplacing(path_, file);
}

juce::Result MorvanePreset::writeToStream(juce::OutputStream& out) const
{
    juce::MemoryBlock data;
    if (path_.existsAsFile() && !readFileCapped(path_, kMaxFileBytes, data))
        return juce::Result::fail("cannot read \"" + path_.getFullPathName() + "\" (unreadable or over 4 MiB)");
    bool ok = out.write(id_.toRawUTF8(), id_.getNumBytesAsUTF8());
    // The write stands left of the && so that it runs even after an earlier one failed.
    ok = out.writeByte(0) && ok;
    ok = out.writeInt(static_cast<int>(data.getSize())) && ok;
    if (data.getSize() > 0)
        ok = out.write(data.getData(), data.getSize()) && ok;
    return ok ? juce::Result::ok() : juce::Result::fail("the stream refused the preset");
}

// Works on the bare chunk container, without the markers, header or compression of a preset file.
// A null handler reads nothing and succeeds.
juce::Result MorvanePreset::readData(MorvanePresetChunkInterface* handler, juce::InputStream& in)
{
    return handler != nullptr ? handler->readChunk(in) : juce::Result::ok();
}

juce::Result MorvanePreset::writeData(MorvanePresetChunkInterface* handler, juce::OutputStream& out)
{
    return handler != nullptr ? handler->writeChunk(out) : juce::Result::ok();
}

void MorvanePreset::setName(const juce::String& name)
{
    if (name == name_)
        return;
    name_ = name;
    modified_ = true;
    if (manager_ != nullptr)
        manager_->presetRenamed(this);
}

void MorvanePreset::setAttribute(const juce::String& key, const juce::String& value, bool notify)
{
    if (manager_ != nullptr && manager_->isMultiValuedAttribute(key)) {
        // Adds the value without looking for an equal one, so setting it twice stores it twice.
        attributes_.emplace(key, value);
    } else {
        const auto it = attributes_.find(key);
        if (it != attributes_.end()) {
            if (it->second == value)
                return;
            it->second = value;
        } else {
            attributes_.emplace(key, value);
        }
    }
    if (notify) {
        if (manager_ != nullptr)
            manager_->attributeChanged(this);
        modified_ = true;
    }
}

void MorvanePreset::removeAttributeValue(const juce::String& key, const juce::String& value)
{
    // An empty value stands for the whole key and notifies even when the key had no value; an
    // unknown value returns below without a notification.
    if (value.isEmpty()) {
        attributes_.erase(key);
    } else {
        auto [it, end] = attributes_.equal_range(key);
        while (it != end && it->second != value)
            ++it;
        if (it == end)
            return;
        attributes_.erase(it);
    }
    if (manager_ != nullptr)
        manager_->attributeChanged(this);
    modified_ = true;
}

void MorvanePreset::getAttributeValues(const juce::String& key, juce::StringArray& values) const
{
    auto [it, end] = attributes_.equal_range(key);
    for (; it != end; ++it)
        values.add(it->second);
}

bool MorvanePreset::isUserPreset() const
{
    const auto it = attributes_.find("Fact_User");
    return it != attributes_.end() && it->second == "User";
}

// Climbs from the file towards the file system root, ten folders at most, and the nearest
// "Factory" or "User" decides: for lib/User/Bass/x the first folder fails, the second matches, and
// root_ becomes lib. With no match both the attribute and root_ keep what they had.
void MorvanePreset::deriveKind()
{
    if (path_ == juce::File())
        return;
    juce::File folder = path_.getParentDirectory();
    for (int i = 0; i < 10; ++i) {
        const juce::String n = folder.getFileName();
        if (n == "Factory" || n == "User") {
            setAttribute("Fact_User", n, false);
            root_ = folder.getParentDirectory();
            return;
        }
        const juce::File up = folder.getParentDirectory();
        if (up == folder)
            return;
        folder = up;
    }
}

} // namespace vk::presets
