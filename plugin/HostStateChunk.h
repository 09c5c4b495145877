#pragma once
// The host state chunk: what the host saves with a song and hands back when
// it reopens it. All integers little-endian:
//
//   display page      4 bytes, the bit pattern of the stored page value
//   patch record      the patch filter manager's state record (id, the live
//   lower record      patch or program sound as a chunk container, the
//   upper record      filter criteria), then the lower and upper layers'
//   control-map id    signed 32 bits; 0 when the chunk ends before it.
//                     Saved: the current map's id when it is stored, else
//                     the id restored last (a map since deleted, or -1),
//                     else 0, so that a restored state saves the same id
//   modified marks    the 4 bytes "mark", then signed 32 bits: bit 0 the
//                     patch, bit 1 the lower layer, bit 2 the upper layer
//                     differ from their files (other bits are ignored).
//                     A chunk that ends before them, or holds anything
//                     else there, restores with nothing marked.
//
// A chunk is parsed and checked whole before anything is applied: strings
// end inside it, every sound container is complete and passes the check its
// reader makes, criterion and value counts fit the bytes that remain. A
// chunk that fails changes nothing. The processor's getStateInformation and
// setStateInformation (HostStateChunk.cpp) use what is declared here.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vk::plugin {

// Chunks larger than this are refused unread (ours are tens of kilobytes).
inline constexpr int64_t kMaxHostStateBytes = 16 * 1024 * 1024;

// The display-page value the editor stores for a page of its display area:
// min(page, 9) / 10 + 0.05, computed in double and rounded once to float
// (page 3 gives 0.35f, bytes 33 33 B3 3E). Pages below 0 count as page 0.
// The editor stores displayPageValue(0) when its display area is closed.
float displayPageValue(int page);

// The page value as the processor keeps it: a value that is not finite or
// lies outside [0, 1] becomes 0.0 (the editor turns the value into a page
// by int(10 x value)).
float storableDisplayPage(float value);

// Where the parts of a checked chunk lie.
struct HostStateLayout {
    uint32_t pageBits = 0;
    int64_t recordsBegin = 4; // the patch record's first byte
    int64_t recordsEnd = 4; // one past the upper record
    int32_t mapId = 0; // 0 when fewer than four bytes follow the records
    bool hasMarks = false; // the modified marks follow the map id
    int32_t marks = 0; // their bits 0-2
};

// The tag before the modified marks.
inline constexpr char kModifiedMarksTag[4] = {'m', 'a', 'r', 'k'};

// Reads one sound container from the stream, up to and including its end
// record, and checks it without applying anything. part: 0 the patch, 1 the
// upper layer, 2 the lower layer.
using SoundContainerCheck = std::function<juce::Result(int part, juce::InputStream& in)>;

// Parses and checks a whole chunk; on failure the result names the reason.
// Null data, a size of 0 or less or above kMaxHostStateBytes fail unread.
juce::Result parseHostState(const void* data, int64_t size, const SoundContainerCheck& checkSound,
                            HostStateLayout& layout);

} // namespace vk::plugin
