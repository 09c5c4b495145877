#include "tests/fuzz/FuzzBodies.h"

#include "tools/common/DefaultPatchSession.h"
#include "tools/testhost/MidiFile.h"

#include <cmath>
#include <vector>

namespace vk::fuzz {
namespace {

// Building a kernel takes most of a second (its module pools), so a process
// keeps one and brings it back to the default patch for each input: the
// kernel and the program model initialise again, as at start-up.
tools::DefaultPatchSession& defaultPatchSession()
{
    static tools::DefaultPatchSession session(48000.0);
    static bool fresh = true;
    if (!fresh) {
        session.kernel.initialise();
        session.program.initialise();
        session.kernel.audioRan = true;
        session.kernel.running = true;
    }
    fresh = false;
    return session;
}

// Renders `blocks` blocks; the first non-finite sample ends it with a text.
std::string renderFinite(tools::DefaultPatchSession& session, int blocks, const char* when)
{
    float left[kBlockFrames];
    float right[kBlockFrames];
    for (int b = 0; b < blocks; ++b) {
        session.render(left, right);
        for (int i = 0; i < kBlockFrames; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return std::string("non-finite sample ") + when + " (block " + std::to_string(b) + ", frame "
                       + std::to_string(i) + ")";
    }
    return {};
}

// A C major chord on both layers (part indices 0 and 1), held and released.
std::string playNote(tools::DefaultPatchSession& session)
{
    for (int part : {0, 1})
        for (int key : {48, 60, 64, 67})
            session.note(part, key, 100);
    if (std::string e = renderFinite(session, 24, "while a note is held"); !e.empty())
        return e;
    for (int part : {0, 1})
        for (int key : {48, 60, 64, 67})
            session.note(part, key, 0);
    return renderFinite(session, 8, "after the note's release");
}

} // namespace

std::string programStreamInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    tools::DefaultPatchSession& session = defaultPatchSession();
    if (std::string e = renderFinite(session, 1, "on the default patch"); !e.empty())
        return e;
    const int part = data[0] % 5;
    MemoryPresetInputStream in(std::vector<uint8_t>(data + 1, data + size));
    // A load can post more messages than the ring holds. Nothing renders
    // while it runs (no audio thread here), so the kernel counts as stopped:
    // a poster that finds the ring full executes the oldest message itself.
    session.kernel.running = false;
    session.program.readProgram(part, in);
    session.kernel.running = true;
    if (std::string e = renderFinite(session, 2, "after the load"); !e.empty())
        return e;
    return playNote(session);
}

std::string kernelWordsInput(const uint8_t* data, size_t size)
{
    tools::DefaultPatchSession& session = defaultPatchSession();
    if (std::string e = renderFinite(session, 1, "on the default patch"); !e.empty())
        return e;
    size_t p = 0;
    auto word = [&]() -> uint16_t {
        const uint16_t lo = p < size ? data[p] : 0;
        const uint16_t hi = p + 1 < size ? data[p + 1] : 0;
        p += 2;
        return static_cast<uint16_t>(lo | hi << 8);
    };
    int posted = 0;
    while (p < size) {
        KernelMessage m;
        const int count = word() % (KernelMessage::kMaxWords + 1);
        int n = 0;
        for (; n < count && p < size; ++n)
            m.words[static_cast<size_t>(n)] = word();
        m.setWordCount(n);
        m.kind = MessageKind::RawCommand;
        session.kernel.postMessage(m);
        // The ring holds 255 messages: render before it fills.
        if (++posted % 32 == 0)
            if (std::string e = renderFinite(session, 1, "between messages"); !e.empty())
                return e;
    }
    if (std::string e = renderFinite(session, 2, "after the messages"); !e.empty())
        return e;
    return playNote(session);
}

std::string midiFileInput(const uint8_t* data, size_t size)
{
    std::vector<host::TimedMessage> out;
    std::string error;
    if (!host::parseMidiFile(std::vector<uint8_t>(data, data + size), out, &error))
        return {};
    double last = 0.0;
    for (const host::TimedMessage& m : out) {
        if (!std::isfinite(m.seconds) || m.seconds < last)
            return "message times not finite or out of order";
        if (m.bytes[0] < 0x80 || m.bytes[0] >= 0xF0)
            return "a message that is not a channel message";
        last = m.seconds;
    }
    return {};
}

} // namespace vk::fuzz
