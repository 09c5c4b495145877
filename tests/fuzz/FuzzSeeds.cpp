// Writes the fuzz targets' seed inputs and dictionaries into
// tests/fuzz/<target>/ from what the product itself produces: the default
// payloads, the messages the program model posts, the test host's built-in
// phrase as a MIDI file.
//
//   vk_fuzz_seeds TESTS_FUZZ_FOLDER
#include "tests/support/CapturingKernel.h"
#include "tools/testhost/VstHost.h"
#include "engine/core/Fixed.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Missing parent folders are created first, so a target's folder comes into being with its first
// corpus file. A folder that cannot be made throws instead of giving false.
bool writeFile(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Printable bytes are escaped too, so a quote or backslash in the data cannot end the quoted
// dictionary entry early: 03 00 becomes \x03\x00.
std::string escaped(const Bytes& b)
{
    std::string s;
    char hex[8];
    for (uint8_t c : b) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        s += hex;
    }
    return s;
}

// Unlike writeFile, this creates no folder: the target's corpus has to be written before its
// dictionary. Without the folder the stream fails to open and the answer is false.
bool writeDictionary(const fs::path& path, const std::vector<std::pair<std::string, Bytes>>& entries)
{
    std::ofstream out(path, std::ios::trunc);
    out << "# libFuzzer dictionary (written by vk_fuzz_seeds)\n";
    for (const auto& [name, bytes] : entries)
        out << name << "=\"" << escaped(bytes) << "\"\n";
    return static_cast<bool>(out);
}

// Low byte first whatever the machine's own byte order: 510 (0x01FE) is stored as FE 01.
void le16(Bytes& b, uint16_t w)
{
    b.push_back(static_cast<uint8_t>(w & 0xFF));
    b.push_back(static_cast<uint8_t>(w >> 8));
}

// The block heads (words 0 and 1) of a payload, each once.
void collectHeads(const Bytes& payload, std::set<Bytes>& heads)
{
    // A block is only looked at while its first three words (6 bytes) lie inside the payload,
    // because the length is read from bytes 4 and 5. A shorter tail is ignored.
    size_t p = 0;
    while (p + 6 <= payload.size()) {
        const int length = payload[p + 4] | payload[p + 5] << 8;
        heads.insert(Bytes(payload.begin() + static_cast<long>(p), payload.begin() + static_cast<long>(p) + 4));
        // The length counts words and includes the three read here. A smaller one cannot be
        // stepped over, and a length of 0 would keep the loop on the same block forever. The head
        // has already been kept by then.
        if (length < 3)
            break;
        // Words to bytes: a block of length 3 moves the position on by 6.
        p += 2 * static_cast<size_t>(length);
    }
}

// Parts 1 and 2 are written as programs and part 0 as the global blocks. The heads gathered from
// the three payloads go into one set, so a head that parts share gives a single dictionary entry.
bool programStreams(const fs::path& dir)
{
    vk::test::CapturingKernel kernel;
    vk::VektariKernelProgram program(kernel);
    program.initialise();
    std::set<Bytes> heads;
    bool ok = true;
    for (int part : {0, 1, 2}) {
        vk::MemoryPresetOutputStream out;
        if ((part == 0 ? program.writeGlobalBlocks(out) : program.writeProgram(part, out)) != 0)
            return false;
        collectHeads(out.bytes, heads);
        // The part number goes in front of the payload as one byte. It is not part of what the
        // program wrote, so the heads are collected from the payload without it.
        Bytes seed{static_cast<uint8_t>(part)};
        seed.insert(seed.end(), out.bytes.begin(), out.bytes.end());
        const char* names[] = {"default-mult", "default-prog-upper", "default-prog-lower"};
        // The write stands left of && so that it still happens after an earlier one has failed.
        // The later seeds here follow the same pattern.
        ok = writeFile(dir / "corpus" / names[part], seed) && ok;
    }
    std::vector<std::pair<std::string, Bytes>> dict;
    // Numbered by the current size of the list: head0, head1 and so on, in the set's sorted order,
    // so the names do not depend on which payload a head came from.
    for (const Bytes& h : heads)
        dict.push_back({"head" + std::to_string(dict.size()), h});
    dict.push_back({"length3", {0x03, 0x00}});
    dict.push_back({"absent", {0xFF, 0xFF}});
    return writeDictionary(dir / "dictionary", dict) && ok;
}

// Each message is its word count followed by that many words, as 16-bit little-endian values. A
// message of two words therefore takes 6 bytes.
Bytes messagesInput(const std::vector<vk::KernelMessage>& messages)
{
    Bytes b;
    for (const vk::KernelMessage& m : messages) {
        le16(b, static_cast<uint16_t>(m.wordCount));
        for (int i = 0; i < m.wordCount; ++i)
            le16(b, m.words[static_cast<size_t>(i)]);
    }
    return b;
}

bool kernelWords(const fs::path& dir)
{
    vk::test::CapturingKernel kernel;
    vk::VektariKernelProgram program(kernel);
    program.initialise();
    // Has to be written before the clear below, while the kernel still holds the messages from
    // initialise.
    bool ok = writeFile(dir / "corpus" / "default-patch", messagesInput(kernel.posted));

    // Live edits: parameters, connections, play modes, layers.
    kernel.clear();
    program.setModuleParameter(1, 0, 4, 0.75f);
    program.setModuleParameter(2, 5, 5, -0.5f);
    program.setModuleParameter(0, 35, 4, 0.25f);
    const vk::ConnectionManager& table = program.connections(1);
    // The first connection serves as the example to change, remove and add again, so an empty
    // table skips these three edits.
    if (table.count() > 0) {
        const vk::Connection& c = table.at(0);
        program.setConnectionAmount(1, c.sourceSlot(), c.sourcePort(), c.kind(), c.destSlot(), c.destInput(), 9000);
        program.removeConnection(1, c.sourceSlot(), c.sourcePort(), c.kind(), c.destSlot(), c.destInput());
        program.addConnection(1, c.sourceSlot(), c.sourcePort(), c.kind(), c.destSlot(), c.destInput(), -9000, 0);
    }
    program.setPlayMode(vk::VektariKernelProgram::kSplit);
    program.setSplitPoint(64);
    program.setArpeggiatorMode(2);
    program.applyKeyModes();
    program.setHold(0, true);
    ok = writeFile(dir / "corpus" / "live-edits", messagesInput(kernel.posted)) && ok;

    // Notes and controllers as the processor sends them (opcode 18), then
    // the part-level notes (26, 27), bend (36) and pressure (40).
    std::vector<vk::KernelMessage> notes;
    // Packs the given words into a message in order and sets the count from how many there were,
    // so callers never state a length.
    auto message = [&](std::initializer_list<uint16_t> words) {
        vk::KernelMessage m;
        int n = 0;
        for (uint16_t w : words)
            m.words[static_cast<size_t>(n++)] = w;
        m.setWordCount(n);
        notes.push_back(m);
    };
    // The status byte sits above the opcode in the first word, and the second word holds the
    // second data byte above the first: 100 << 8 | 60 is note 60 at velocity 100.
    message({0x90 << 8 | vk::kOpMidiEvent, 100 << 8 | 60});
    message({0x91 << 8 | vk::kOpMidiEvent, 90 << 8 | 64});
    message({0xB0 << 8 | vk::kOpMidiEvent, 127 << 8 | 64});
    // Note 60 is released while controller 64, the sustain pedal, is still down from the message
    // before. Controller 123 (all notes off) then follows.
    message({0x80 << 8 | vk::kOpMidiEvent, 60});
    message({0xB0 << 8 | vk::kOpMidiEvent, 0 << 8 | 123});
    // Two commands in one message of four words, a note-on and the note-off for the same note 62.
    // The next message joins bend and pressure in the same way.
    message({0x01 << 12 | 0x01 << 8 | vk::kOpPartNoteOn, 100 << 8 | 62, 0x01 << 12 | vk::kOpPartNoteOff, 62});
    message({1 << 8 | vk::kOpPitchBend, 0x6000, 0 << 8 | vk::kOpAftertouch, 80 << 8 | 255});
    ok = writeFile(dir / "corpus" / "notes", messagesInput(notes)) && ok;

    std::vector<std::pair<std::string, Bytes>> dict;
    const int opcodes[] = {vk::kOpSetParameter,       vk::kOpSetConnectionAmount,
                           vk::kOpSetConnectionExtra, vk::kOpAddConnection,
                           vk::kOpRemoveConnection,   vk::kOpReplaceConnection,
                           vk::kOpDisablePart,        vk::kOpEnablePart,
                           vk::kOpWriteBlock,         vk::kOpPartNoteOn,
                           vk::kOpPartNoteOff,        vk::kOpStopParts,
                           vk::kOpStartParts,         vk::kOpPartHook,
                           vk::kOpPitchBend,          vk::kOpAftertouch};
    // 16 opcodes with parts 0 to 2 give 48 entries. The opcode byte comes first because le16
    // stores the low byte of a word first.
    for (int op : opcodes)
        for (int part = 0; part <= 2; ++part)
            dict.push_back({"op" + std::to_string(op) + "p" + std::to_string(part),
                            {static_cast<uint8_t>(op), static_cast<uint8_t>(part)}});
    for (int status : {0x80, 0x90, 0xB0, 0xE0})
        dict.push_back({"midi" + std::to_string(status), {vk::kOpMidiEvent, static_cast<uint8_t>(status)}});
    dict.push_back({"table", {0x00, 0x32}});
    dict.push_back({"count510", {0xFE, 0x01}});
    return writeDictionary(dir / "dictionary", dict) && ok;
}

// MIDI variable-length number: 7 bits a byte, highest group first, bit 7 set on all but the last.
// The groups are gathered from the low end and then reversed, so 200 becomes 81 48, and 0 still
// gives one byte.
void vlq(Bytes& b, uint32_t v)
{
    Bytes rev{static_cast<uint8_t>(v & 0x7F)};
    while ((v >>= 7) != 0)
        rev.push_back(static_cast<uint8_t>(0x80 | (v & 0x7F)));
    b.insert(b.end(), rev.rbegin(), rev.rend());
}

// The length is written high byte first, as MIDI files require, and counts the body only. The id
// must have at least four characters.
Bytes chunk(const char* id, const Bytes& body)
{
    Bytes b(id, id + 4);
    const auto n = static_cast<uint32_t>(body.size());
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(n >> s));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The built-in phrase at 120 BPM and 96 ticks per quarter (192 per second):
// format 0 with running status, or format 1 with a tempo track.
Bytes phraseFile(int format)
{
    const std::vector<vk::host::TimedMessage> phrase = vk::host::builtInPhrase();
    Bytes notes;
    uint32_t last = 0;
    uint8_t running = 0;
    for (const vk::host::TimedMessage& m : phrase) {
        const auto tick = static_cast<uint32_t>(std::lround(m.seconds * 192.0));
        // The file stores the distance from the previous event. A message timed before its
        // predecessor gets distance 0, since the unsigned subtraction would otherwise wrap to a
        // huge value.
        vlq(notes, tick > last ? tick - last : 0);
        last = std::max(last, tick);
        // In format 0 a status byte equal to the previous one is left out. Starting from 0, which
        // is no status byte, makes the first message write its own.
        if (m.bytes[0] != running || format == 1)
            notes.push_back(m.bytes[0]);
        running = m.bytes[0];
        notes.push_back(m.bytes[1]);
        notes.push_back(m.bytes[2]);
    }
    const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    // 07 A1 20 is 500000 microseconds per quarter, which is 120 BPM. Only format 1 writes it;
    // format 0 relies on the same tempo being the MIDI file default.
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    notes.insert(notes.end(), end.begin(), end.end());
    // Three 16-bit values, high byte first: the format, the number of tracks (1, or 2 with the
    // tempo track) and 96 ticks per quarter.
    const Bytes header = {0, 0, 0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(format == 0 ? 1 : 2), 0, 96};
    Bytes file = chunk("MThd", header);
    // The tempo track goes before the notes, since a format 1 file keeps its tempo map in the
    // first track.
    if (format == 1) {
        Bytes conductor = tempo;
        conductor.insert(conductor.end(), end.begin(), end.end());
        const Bytes t = chunk("MTrk", conductor);
        file.insert(file.end(), t.begin(), t.end());
    }
    const Bytes t = chunk("MTrk", notes);
    file.insert(file.end(), t.begin(), t.end());
    return file;
}

bool midiFiles(const fs::path& dir)
{
    bool ok = writeFile(dir / "corpus" / "phrase-format0.mid", phraseFile(0));
    ok = writeFile(dir / "corpus" / "phrase-format1.mid", phraseFile(1)) && ok;
    const std::vector<std::pair<std::string, Bytes>> dict = {
        {"header", {'M', 'T', 'h', 'd'}},
        {"track", {'M', 'T', 'r', 'k'}},
        {"headerLength", {0, 0, 0, 6}},
        {"tempo", {0xFF, 0x51, 0x03}},
        {"endOfTrack", {0xFF, 0x2F, 0x00}},
        {"meta", {0xFF}},
        {"sysex", {0xF0}},
        {"sysexEscape", {0xF7}},
        {"smpte", {0xE7, 0x28}},
        {"longDelta", {0x8F, 0xFF, 0xFF, 0x7F}},
        {"noteOn", {0x90}},
        {"program", {0xC0}},
        {"pressure", {0xD0}},
    };
    return writeDictionary(dir / "dictionary", dict) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TESTS_FUZZ_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // The targets are written in this order and the first failure stops the rest. Files written up
    // to then stay in place, and the exit code is 1.
    const bool ok = programStreams(root / "program_streams") && kernelWords(root / "kernel_words")
                    && midiFiles(root / "midi_file");
    if (!ok)
        std::fprintf(stderr, "could not write every seed\n");
    return ok ? 0 : 1;
}
