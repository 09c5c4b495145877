/*
 * Turns the bytes of a standard MIDI file into channel messages with their times in seconds. It
 * works in two passes: first the chunks are walked in turn, gathering channel messages and tempo
 * changes stamped with ticks, then these are sorted into one timeline and a running clock turns
 * ticks into seconds. A read past the end does not stop the parser at once; it sets a flag in the
 * reader that the loops and the checks behind them test. The output is filled in the second pass,
 * so a parse that fails leaves it empty.
 */
#include "tools/testhost/MidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vk::host {

namespace {

// These bound the memory a file can claim: 64 << 20 is 67,108,864 bytes, and 1 << 20 is 1,048,576
// events, tempo changes included.
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr size_t kMaxEvents = 1u << 20;

// A cursor over the bytes from p up to end. Once ok is false it stays false, and a read at the end
// gives 0, so several fields can be read in a row and checked once.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    size_t left() const { return static_cast<size_t>(end - p); }
    uint32_t byte()
    {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    uint32_t be(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // Seven bits per byte, the highest first, a set top bit meaning that another byte follows:
    // 0x81 0x48 gives (1 << 7) | 0x48 = 200.
    uint32_t varLen()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return v;
        }
        ok = false; // more than four bytes
        return 0;
    }
    void skip(size_t n)
    {
        // Compared with what is left before p moves, so p cannot pass end; a skip that is too long
        // uses up the reader and clears ok.
        if (n > left()) {
            ok = false;
            p = end;
        } else {
            p += n;
        }
    }
};

struct TickEvent {
    uint64_t tick;
    int track;
    size_t order;
    bool tempo;
    uint32_t microsPerQuarter;
    std::array<uint8_t, 3> bytes;
};

bool fail(std::string* error, const char* text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

} // namespace

bool parseMidiFile(const std::vector<uint8_t>& data, std::vector<TimedMessage>& out, std::string* error)
{
    out.clear();
    Reader r{data.data(), data.data() + data.size()};
    if (r.left() < 14 || r.be(4) != 0x4D546864) // "MThd"
        return fail(error, "not a standard MIDI file");
    const uint32_t headerLength = r.be(4);
    if (headerLength < 6 || headerLength > r.left())
        return fail(error, "bad header length");
    const uint32_t format = r.be(2);
    const uint32_t tracks = r.be(2);
    const uint32_t division = r.be(2);
    r.skip(headerLength - 6);
    if (format > 1)
        return fail(error, "only formats 0 and 1 are read");
    if (division == 0 || (division & 0x8000) != 0)
        return fail(error, "only tick-per-quarter timing is read");

    std::vector<TickEvent> events;
    for (uint32_t t = 0; t < tracks && r.ok; ++t) {
        if (r.left() < 8)
            return fail(error, "missing track");
        const uint32_t id = r.be(4);
        const uint32_t length = r.be(4);
        if (length > r.left())
            return fail(error, "track longer than the file");
        if (id != 0x4D54726B) { // not "MTrk": skip the chunk
            r.skip(length);
            continue;
        }
        // The track has its own reader, so that a broken event cannot run on into the next chunk.
        // r moves behind the chunk right away and stays correct wherever the track's loop ends.
        Reader tr{r.p, r.p + length};
        r.skip(length);
        uint64_t tick = 0;
        uint32_t running = 0;
        while (tr.ok && tr.left() > 0) {
            tick += tr.varLen();
            uint32_t status = tr.byte();
            if (status < 0x80) { // running status: this byte is data
                if (running == 0)
                    return fail(error, "data byte without status");
                // The byte is given back so that the data loop below reads it: after 90 3C 40, the
                // bytes 00 3E 40 are a delta time of 0 and another note-on, for key 3E.
                --tr.p;
                status = running;
            }
            if (status == 0xFF) {
                const uint32_t type = tr.byte();
                const uint32_t len = tr.varLen();
                if (len > tr.left())
                    return fail(error, "meta event longer than its track");
                if (type == 0x51 && len == 3) {
                    const uint32_t us = tr.be(3);
                    events.push_back({tick, static_cast<int>(t), events.size(), true, us, {}});
                    if (events.size() > kMaxEvents)
                        return fail(error, "too many events");
                } else {
                    tr.skip(len);
                }
                if (type == 0x2F)
                    break;
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                tr.skip(tr.varLen());
                continue;
            }
            if (status >= 0xF0)
                return fail(error, "unexpected system message in a track");
            running = status;
            // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other
            // channel messages two. An unused third byte stays 0.
            const int size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            std::array<uint8_t, 3> bytes{static_cast<uint8_t>(status), 0, 0};
            for (int i = 0; i < size; ++i)
                bytes[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(tr.byte() & 0x7F);
            events.push_back({tick, static_cast<int>(t), events.size(), false, 0, bytes});
            if (events.size() > kMaxEvents)
                return fail(error, "too many events");
        }
        if (!tr.ok)
            return fail(error, "truncated track");
    }
    if (!r.ok)
        return fail(error, "truncated file");

    // Tracks were gathered one after another, so events of different tracks have to be merged by
    // tick. On equal ticks the gathering order decides, which puts an earlier track's tempo change
    // before a later track's notes.
    std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    double seconds = 0.0;
    uint64_t lastTick = 0;
    double secondsPerTick = 0.5 / division; // 120 BPM until told otherwise
    for (const TickEvent& e : events) {
        // The stretch since the last event is timed at the tempo that held during it, before this
        // event may change it. With a division of 480, 480 ticks last 0.5 s at first, and 1 s
        // after a tempo of 1,000,000 microseconds.
        seconds += static_cast<double>(e.tick - lastTick) * secondsPerTick;
        lastTick = e.tick;
        if (e.tempo) {
            if (e.microsPerQuarter > 0)
                secondsPerTick = e.microsPerQuarter * 1e-6 / division;
        } else {
            out.push_back({seconds, e.bytes});
        }
    }
    return true;
}

bool readMidiFile(const std::string& path, std::vector<TimedMessage>& out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "cannot open the MIDI file");
    std::vector<uint8_t> data;
    char buffer[65536];
    // The last block usually comes up short, which puts the stream in a failed state; gcount()
    // still tells how many bytes it brought.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.insert(data.end(), buffer, buffer + in.gcount());
        if (data.size() > kMaxFileBytes)
            return fail(error, "MIDI file too large");
    }
    return parseMidiFile(data, out, error);
}

} // namespace vk::host
