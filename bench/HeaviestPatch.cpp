/*
 * Fills a session's program with a costly benchmark patch, either read from preset files or wired
 * up in code. On the file route each file is unwrapped to a chunk container, whose records are
 * then walked. The global record is applied as it is met, while layer records are collected and
 * applied after the last file, because their layer depends on how many there are. The built route
 * starts the lower layer first, then rewires both layers and sets the patch effects. A failure
 * returns false with a message and leaves earlier changes in the session.
 */
#include "bench/HeaviestPatch.h"

#include "engine/program/PresetStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace vk::bench {

namespace {

using Bytes = std::vector<uint8_t>;

// Bounds the file as stored; the next limit bounds only what a compressed payload inflates to.
constexpr size_t kMaxFileBytes = 4u << 20;
constexpr size_t kMaxPayloadBytes = 1u << 20;
// Compared with little-endian reads, so the file holds these bytes in reverse order: 6B 68 63 61,
// "khca".
constexpr uint32_t kMagic = 0x6163686B; // 'achk'
constexpr uint32_t kProgram = 0x70726F67; // 'prog'
constexpr uint32_t kMulti = 0x6D756C74; // 'mult'
constexpr uint32_t kEnd = 0x656E6420; // 'end '

// The caller makes sure that four bytes are there. Each byte is widened before its shift, since
// p[3] << 24 on a promoted int could reach the sign bit.
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
           | static_cast<uint32_t>(p[3]) << 24;
}

// A zero-terminated marker at pos; pos moves past its zero either way.
bool marker(const Bytes& b, size_t& pos, const char* text)
{
    size_t end = pos;
    while (end < b.size() && b[end] != 0)
        ++end;
    const bool equal = end - pos == std::strlen(text) && std::memcmp(b.data() + pos, text, end - pos) == 0;
    // For "XML" and a zero at position 0, end is 3 and pos becomes 4. Without a zero, pos stops at
    // the end of the data, so size() - pos can't wrap.
    pos = end < b.size() ? end + 1 : b.size();
    return equal;
}

bool inflate(const uint8_t* data, size_t size, Bytes& out)
{
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytes::value_type*>(data);
    z.avail_in = static_cast<uInt>(size);
    // The spare byte tells a full payload from an oversized one: a stream of 1 MiB + 1 still
    // reaches its end but fails the size test, and a longer one never reaches Z_STREAM_END.
    out.assign(kMaxPayloadBytes + 1, 0);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = ::inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END && out.size() <= kMaxPayloadBytes;
}

// The chunk container of a preset file ("XML", header, "DATA", flags,
// payload), or the file itself when it is a bare container.
bool containerOf(const Bytes& file, Bytes& container, std::string* message)
{
    if (file.size() >= 4 && le32(file.data()) == kMagic) {
        container = file;
        return true;
    }
    size_t pos = 0;
    if (marker(file, pos, "XML")) {
        // The comma expression stores the message, then returns false.
        if (file.size() - pos < 4)
            return *message = "cut header length", false;
        const uint32_t length = le32(file.data() + pos);
        pos += 4;
        // Compared with the bytes left rather than as pos + length, so a huge length can't
        // overflow the sum.
        if (length > file.size() - pos)
            return *message = "cut header", false;
        pos += length;
    } else {
        // The failed match has already moved pos past the first string, which may be the "DATA"
        // marker itself.
        pos = 0;
    }
    if (!marker(file, pos, "DATA") || file.size() - pos < 4)
        return *message = "no data marker or flags", false;
    const uint32_t flags = le32(file.data() + pos);
    pos += 4;
    // Bit 0 marks a zlib payload; without it the rest of the file is the container.
    if ((flags & 1u) == 0) {
        container.assign(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end());
        return true;
    }
    if (!inflate(file.data() + pos, file.size() - pos, container))
        return *message = "payload does not inflate within 1 MiB", false;
    return true;
}

bool applyFile(tools::DefaultPatchSession& session, const std::string& path, std::vector<Bytes>& programs,
               std::string* message)
{
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return *message = path + ": unreadable", false;
    if (file.empty() || file.size() > kMaxFileBytes)
        return *message = path + ": empty or larger than 4 MiB", false;
    Bytes container;
    // containerOf sets a message on each failure, and the path is put in front of it here.
    if (!containerOf(file, container, message))
        return *message = path + ": " + *message, false;
    size_t pos = 0;
    // A record is magic, tag and payload size, 12 bytes, then the payload. pos never passes the
    // container's end, so the subtraction can't wrap.
    while (container.size() - pos >= 12) {
        const uint32_t magic = le32(container.data() + pos);
        const uint32_t tag = le32(container.data() + pos + 4);
        const uint32_t size = le32(container.data() + pos + 8);
        pos += 12;
        if (magic != kMagic || size > container.size() - pos)
            return *message = path + ": damaged chunk container", false;
        Bytes payload(container.begin() + static_cast<std::ptrdiff_t>(pos),
                      container.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
        // Only an end record means success; bytes after it are ignored, and records with other
        // unknown tags are skipped.
        if (tag == kEnd)
            return true;
        if (tag == kProgram) {
            programs.push_back(std::move(payload));
        } else if (tag == kMulti) {
            MemoryPresetInputStream words(std::move(payload));
            if (session.program.readProgram(0, words) != 0)
                return *message = path + ": its 'mult' record does not read", false;
        }
    }
    return *message = path + ": chunk container without its end record", false;
}

bool loadFiles(tools::DefaultPatchSession& session, const std::string& list, std::string* message)
{
    std::vector<Bytes> programs;
    std::stringstream paths(list);
    std::string path;
    while (std::getline(paths, path, ':'))
        if (!path.empty() && !applyFile(session, path, programs, message))
            return false;
    // With one program both parts take index 0; with two, part 1 takes index 0 and part 2 index 1.
    // Further programs are unused.
    for (int part = 1; part <= 2 && !programs.empty(); ++part) {
        MemoryPresetInputStream words(programs[std::min<size_t>(static_cast<size_t>(part - 1), programs.size() - 1)]);
        if (session.program.readProgram(part, words) != 0)
            return *message = "a 'prog' record does not read into part " + std::to_string(part), false;
    }
    if (programs.empty() && !session.startLowerLayer())
        return *message = "the lower layer did not start", false;
    return true;
}

// Replaces a layer line (source -> destination) with a chain through the
// given modules (each entered at its input, left at output 0).
bool chainLine(VektariKernelProgram& program, int part, int sourceSlot, int destSlot,
               const std::vector<std::pair<int, int>>& modules)
{
    // The direct line goes first, or the unprocessed signal would still reach the destination
    // beside the chain.
    program.removeConnection(part, sourceSlot, 0, 0, destSlot, 0);
    int from = sourceSlot;
    for (const auto& [slot, input] : modules) {
        if (program.addConnection(part, from, 0, 0, slot, input, kQ14One, 0) < 0)
            return false;
        from = slot;
    }
    return program.addConnection(part, from, 0, 0, destSlot, 0, kQ14One, 0) >= 0;
}

bool buildPatch(tools::DefaultPatchSession& session, std::string* message)
{
    VektariKernelProgram& program = session.program;
    if (!session.startLowerLayer())
        return *message = "the lower layer did not start", false;
    for (int part = 1; part <= 2; ++part) {
        // Five modules need six connections, so both chains and the two gate lines add 14 per
        // layer in place of two direct lines. The ring modulator is entered at input 1 because
        // input 0 takes the gate.
        const bool pre = chainLine(
            program, part, kSlotMixer, kSlotFilter1,
            {{kSlotChorus1, 0}, {kSlotDistortion1, 0}, {kSlotEq1, 0}, {kSlotPhaser1, 0}, {kSlotRingMod1, 1}});
        const bool post = chainLine(
            program, part, kSlotFilter2, kSlotAmp,
            {{kSlotChorus2, 0}, {kSlotDistortion2, 0}, {kSlotEq2, 0}, {kSlotPhaser2, 0}, {kSlotRingMod2, 1}});
        // The ring modulators' carrier input follows the note gate.
        const bool gates = program.addConnection(part, kSlotNoteGate, 0, 0, kSlotRingMod1, 0, kQ14One, 0) >= 0
                           && program.addConnection(part, kSlotNoteGate, 0, 0, kSlotRingMod2, 0, kQ14One, 0) >= 0;
        if (!pre || !post || !gates)
            return *message = "the effect chains do not fit into part " + std::to_string(part) + "'s connections",
                   false;
    }
    for (int wrapper = 0; wrapper < 2; ++wrapper) {
        program.setMultiEffectType(wrapper, kHeaviestPatchEffectKinds[wrapper]);
        // Read back to find out whether the kind was taken; the message counts the effects from 1.
        if (program.getMultiEffectType(wrapper) != kHeaviestPatchEffectKinds[wrapper])
            return *message = "patch effect " + std::to_string(wrapper + 1) + " did not take its kind", false;
    }
    return true;
}

} // namespace

bool loadHeaviestPatch(tools::DefaultPatchSession& session, std::string* message)
{
    std::string ignored;
    // The helpers write through message unchecked, so a null one is pointed at a local string.
    if (message == nullptr)
        message = &ignored;
    const char* files = std::getenv("VK_BENCH_PATCH");
    // An empty variable counts as unset.
    if (files != nullptr && *files != 0)
        return loadFiles(session, files, message);
    return buildPatch(session, message);
}

} // namespace vk::bench
