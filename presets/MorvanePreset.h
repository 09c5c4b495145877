#pragma once
// One program or patch of the preset library: the header values of its file
// (identifier, name, attributes) in memory, and the file itself read or
// written on request. The sound never lives here: a full load hands the
// file's payload to a chunk handler, a full save asks the handler for it.
//
// The file: "XML\0", a signed 32-bit little-endian header length n (its
// final zero included), the header element as 7-bit ASCII and a zero byte,
// "DATA\0", 32-bit flags (bit 0: the payload is one zlib stream), then the
// payload (a chunk container).
//
// Limits on what is read from a file: header 0..64 KiB, the file itself at
// most 4 MiB, the payload inflated into at most 1 MiB. A file beyond them, or
// one that is cut or damaged, is refused whole: a failed load changes neither
// the sound nor the preset's values. Writes replace the file atomically: a
// failed one leaves the old file as it was.
#include "presets/MorvanePresetChunkInterface.h"
#include "presets/MorvanePresetManagerInterface.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>

namespace vk::presets {

class MorvanePreset {
public:
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr size_t kMaxPayloadBytes = 1024 * 1024;

    // Ordered by key (character codes, exact); the values of one key keep the
    // order in which they were added.
    using Attributes = std::multimap<juce::String, juce::String>;

    // A preset for an existing file (reads its header).
    MorvanePreset(MorvanePresetManagerInterface* manager, const juce::File& path, const juce::String& typeTag);
    // A new user preset below root/"User", not yet written. An empty id gets
    // "U_" + the milliseconds since 1970.
    MorvanePreset(MorvanePresetManagerInterface* manager, const juce::String& typeTag, const juce::String& extension,
                  const juce::File& root, const juce::String& id = {});
    MorvanePreset(const MorvanePreset& other) = default;
    virtual ~MorvanePreset() = default;

    static juce::String makeTimeId();
    // Whether data is a whole preset file of the kind: markers, a header
    // whose root is typeTag, a payload within the limits (inflated when
    // compressed).
    static juce::Result checkFileData(const juce::MemoryBlock& data, const juce::String& typeTag);
    // The same checks; when they pass, the header block (the bytes the header
    // length counts: the element text and its zero byte) and the payload
    // (inflated when compressed). On failure header and payload are unchanged.
    static juce::Result readFileParts(const juce::MemoryBlock& data, const juce::String& typeTag,
                                      juce::MemoryBlock& header, juce::MemoryBlock& payload);

    // A copy in folder with a new id (newId, or a time id when empty),
    // modified and a user preset; this preset's file is copied there and the
    // copy's header rewritten. A failed file copy is reported in result (the
    // copy then has no file).
    std::unique_ptr<MorvanePreset> copyToUserFolder(const juce::File& folder, juce::Result* result = nullptr,
                                                    const juce::String& newId = {}) const;

    // Header values from the file; a missing, damaged or foreign file leaves
    // id and name and clears the attributes, but a built-in preset (no file)
    // goes back to its built-in ones. The kind comes from the folders.
    void readHeader();
    // Header values and the payload to the handler (may be null). A missing
    // file keeps the sound, clears the attributes (a built-in preset: back
    // to its built-in ones) and succeeds.
    juce::Result load(MorvanePresetChunkInterface* handler);
    // Makes the attributes held now this preset's built-in ones: the
    // built-in "Default" presets have no file, so their "Mode", "Program1"
    // and "Program2" live only here, and edits made while one was current
    // are dropped when it is read again, as a file's preset drops them.
    void keepAttributesAsBuiltIn() { builtInAttributes_ = attributes_; }
    // Writes the whole file from the header values and the handler's sound.
    juce::Result save(MorvanePresetChunkInterface* handler);
    // For a user preset with a file: the file again with the current header
    // and the old flags and payload bytes.
    juce::Result rewriteHeader();
    // The id (UTF-8, zero byte), the file's size (int32 LE) and its bytes;
    // size 0 when the file is missing.
    juce::Result writeToStream(juce::OutputStream& out) const;
    juce::Result readData(MorvanePresetChunkInterface* handler, juce::InputStream& in);
    juce::Result writeData(MorvanePresetChunkInterface* handler, juce::OutputStream& out);

    const juce::String& getName() const { return name_; }
    juce::String getDisplayName() const { return modified_ ? name_ + "*" : name_; }
    void setName(const juce::String& name);
    const juce::String& getId() const { return id_; }
    void setId(const juce::String& id) { id_ = id; }

    void setAttribute(const juce::String& key, const juce::String& value, bool notify);
    void removeAttributeValue(const juce::String& key, const juce::String& value);
    void getAttributeValues(const juce::String& key, juce::StringArray& values) const;
    const Attributes& getAttributes() const { return attributes_; }
    // Puts back a name and attributes kept earlier, as they were (no
    // notification; the modified flag is the caller's). A map rebuild
    // restores the current presets' unsaved header edits with it.
    void restoreHeaderValues(const juce::String& name, const Attributes& attributes)
    {
        name_ = name;
        attributes_ = attributes;
    }
    bool isUserPreset() const;

    const juce::String& getTypeTag() const { return typeTag_; }
    const juce::String& getExtension() const { return extension_; }
    const juce::File& getPath() const { return path_; }
    void setPath(const juce::File& path) { path_ = path; }
    const juce::File& getRoot() const { return root_; }
    bool isModified() const { return modified_; }
    void setModified(bool m) { modified_ = m; }
    MorvanePresetManagerInterface* getManager() const { return manager_; }

    // The header block (element text and its zero byte) as save writes it.
    juce::MemoryBlock buildHeaderBlock() const;

private:
    void deriveKind();
    // Without a file: the built-in attributes, or none.
    void forgetFileless();

    MorvanePresetManagerInterface* manager_;
    juce::String typeTag_;
    juce::String id_;
    juce::String name_ = "Untitled";
    juce::String extension_;
    juce::File path_;
    juce::File root_;
    bool modified_ = false;
    Attributes attributes_;
    std::optional<Attributes> builtInAttributes_;
};

} // namespace vk::presets
