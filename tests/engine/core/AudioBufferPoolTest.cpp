/*
 * Checks how ports borrow from a pool of 256 buffers. The first acquire of an audio port takes the
 * head of the free list, later ones only raise the port's reader count, and the release that
 * brings the count to 0 gives the buffer back. A port is first made audio or control, since
 * control ports only count. Each test has its own pool, so its free count starts at 256.
 */
#include "engine/core/AudioBufferPool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vk {
namespace {

TEST(AudioBufferPool, TwoHundredFiftySixBuffersThenAPortWithoutOne)
{
    AudioBufferPool pool;
    EXPECT_EQ(pool.freeHead(), 0);
    // One port more than there are buffers, so the last acquire meets an empty free list.
    std::vector<Port> ports(257);
    std::set<uint32_t> indices;
    for (int i = 0; i < 256; ++i) {
        ports[i].makeAudio(&pool);
        pool.acquire(ports[i]);
        ASSERT_TRUE(ports[i].hasBuffer()) << i;
        EXPECT_EQ(ports[i].bufferIndex(), static_cast<uint32_t>(i)); // the free list runs 0..255
        indices.insert(ports[i].bufferIndex());
    }
    EXPECT_EQ(indices.size(), 256u);
    EXPECT_EQ(pool.freeCount(), 0);
    EXPECT_EQ(pool.freeHead(), -1);

    Port& last = ports[256];
    last.makeAudio(&pool);
    pool.acquire(last);
    EXPECT_FALSE(last.hasBuffer());
    EXPECT_EQ(last.samples(), nullptr);
    EXPECT_EQ(last.word & portword::kIndexMask, portword::kNoBuffer);
    pool.release(last); // gives back nothing
    EXPECT_EQ(pool.freeCount(), 0);

    // The list is empty here, so the released buffer becomes its only entry: 7 is the head and the
    // next index taken.
    pool.release(ports[7]);
    EXPECT_EQ(pool.freeHead(), 7);
    pool.acquire(last);
    EXPECT_EQ(last.bufferIndex(), 7u);
}

TEST(AudioBufferPool, BufferStaysUntilTheLastReaderAndIsClearedWhenTaken)
{
    AudioBufferPool pool;
    Port p;
    p.makeAudio(&pool);
    for (int i = 0; i < 3; ++i)
        pool.acquire(p);
    EXPECT_EQ(p.readers, 3u);
    // A mark that would survive into the next use if acquire did not clear the buffer.
    p.samples()[5] = 1.0f;
    pool.release(p);
    pool.release(p);
    ASSERT_TRUE(p.hasBuffer());
    // Three acquires took one buffer, and one reader is left: 256 - 1 = 255.
    EXPECT_EQ(pool.freeCount(), 255);
    pool.release(p);
    EXPECT_FALSE(p.hasBuffer());
    EXPECT_EQ(pool.freeCount(), 256);

    // Taking the same buffer again gives it cleared.
    pool.acquire(p);
    ASSERT_NE(p.samples(), nullptr);
    EXPECT_EQ(p.samples()[5], 0.0f);
}

TEST(AudioBufferPool, ReaderCountDoesNotWrapOrUnderflow)
{
    AudioBufferPool pool;
    Port p;
    p.makeAudio(&pool);
    // Four voice routes times 32 voices: 128 readers of one port.
    for (int i = 0; i < 128; ++i)
        pool.acquire(p);
    // A signed byte would have turned negative at 128, and a seven-bit count would be back at 0.
    EXPECT_EQ(p.readers, 128u);
    EXPECT_EQ(pool.freeCount(), 255);
    for (int i = 0; i < 127; ++i)
        pool.release(p);
    EXPECT_TRUE(p.hasBuffer());
    pool.release(p);
    EXPECT_FALSE(p.hasBuffer());
    // A release without a reader changes nothing.
    pool.release(p);
    // An unsigned count taken below 0 would wrap to a huge value, and a second return of the
    // buffer would lift the free count past 256.
    EXPECT_EQ(p.readers, 0u);
    EXPECT_EQ(pool.freeCount(), 256);
}

TEST(AudioBufferPool, ReleaseAllReturnsTheBufferWhateverTheCount)
{
    AudioBufferPool pool;
    Port p;
    p.makeAudio(&pool);
    pool.acquire(p);
    pool.acquire(p);
    pool.releaseAll(p);
    EXPECT_EQ(pool.freeCount(), 256);
    // The whole word is compared here, not just its index bits, so nothing but kNoBuffer may
    // remain in it.
    EXPECT_EQ(p.word, portword::kNoBuffer);
    EXPECT_EQ(p.readers, 0u);
    // An index on the free list twice would later be handed to two ports at once.
    pool.releaseAll(p); // twice: no second push
    EXPECT_EQ(pool.freeCount(), 256);
}

TEST(AudioBufferPool, ControlPortsCountReadersWithoutBuffers)
{
    AudioBufferPool pool;
    Port p;
    p.makeControl();
    pool.acquire(p);
    pool.acquire(p);
    EXPECT_EQ(p.readers, 2u);
    EXPECT_FALSE(p.hasBuffer());
    EXPECT_EQ(pool.freeCount(), 256);
    pool.release(p);
    EXPECT_EQ(p.readers, 1u);
}

} // namespace
} // namespace vk
