// The test host's standard MIDI file reader.
#include "tools/testhost/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vk::host;

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes track(const Bytes& events)
{
    Bytes t = {'M', 'T', 'r', 'k'};
    append(t, be32(static_cast<uint32_t>(events.size())));
    append(t, events);
    return t;
}

Bytes file(uint16_t format, const std::vector<Bytes>& tracks, uint16_t division = 96)
{
    Bytes f = {'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               0,
               uint8_t(format),
               0,
               uint8_t(tracks.size()),
               uint8_t(division >> 8),
               uint8_t(division)};
    for (const auto& t : tracks)
        append(f, track(t));
    return f;
}

} // namespace

TEST(MidiFile, TempoMapRunningStatusAndTracks)
{
    // Track 0: tempo 500000 (120 BPM), then at beat 2 tempo 1000000 (60 BPM).
    const Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x40, 0xFF,
                             0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    // Track 1: note on at 0, running-status note "off" (velocity 0) at 96
    // ticks, a sysex skipped, a note at 288 ticks (one beat after the change).
    const Bytes notes = {0x00, 0x90, 60,   100,  0x60, 60, 0,    0x00, 0xF0, 0x02, 0x7E,
                         0xF7, 0x81, 0x40, 0x91, 64,   90, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<TimedMessage> out;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file(1, {conductor, notes}), out, &error)) << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].seconds, 0.0);
    EXPECT_EQ(out[0].bytes, (std::array<uint8_t, 3>{0x90, 60, 100}));
    EXPECT_DOUBLE_EQ(out[1].seconds, 0.5);
    EXPECT_EQ(out[1].bytes, (std::array<uint8_t, 3>{0x90, 60, 0}));
    EXPECT_NEAR(out[2].seconds, 1.0 + 1.0, 1e-9); // two beats at 120, one at 60
    EXPECT_EQ(out[2].bytes, (std::array<uint8_t, 3>{0x91, 64, 90}));
}

TEST(MidiFile, MalformedFilesFailCleanly)
{
    const Bytes good = file(0, {{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}});
    std::vector<TimedMessage> out;
    ASSERT_TRUE(parseMidiFile(good, out));

    std::vector<Bytes> bad = {
        {},
        {'M', 'T', 'h', 'd'},
        file(2, {}), // format 2
        file(0, {}, 0x8000 | 25), // SMPTE timing
        file(0, {{0x00, 60, 100}}), // data without status
        file(0, {{0x00, 0xFF, 0x01, 0x7F, 'x'}}), // meta longer than its track
        file(0, {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1}}), // delta of five bytes
        file(0, {{0x00, 0x90, 60}}), // truncated event
    };
    Bytes lying = good;
    lying[21] = 0x7F; // track length beyond the file
    bad.push_back(lying);
    for (size_t i = 0; i < bad.size(); ++i) {
        std::string error;
        EXPECT_FALSE(parseMidiFile(bad[i], out, &error)) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
}

TEST(MidiFile, TempoChangesCountTowardsTheEventLimit)
{
    // A track of nothing but tempo changes, one more than the reader keeps.
    constexpr size_t kLimit = size_t{1} << 20;
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    Bytes events((kLimit + 1) * tempo.size());
    for (size_t at = 0; at < events.size(); at += tempo.size())
        std::copy(tempo.begin(), tempo.end(), events.begin() + static_cast<std::ptrdiff_t>(at));
    Bytes data = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    append(data, track(events));
    std::vector<TimedMessage> out;
    std::string error;
    EXPECT_FALSE(parseMidiFile(data, out, &error));
    EXPECT_EQ(error, "too many events");
}
