/*
 * Exercises the path by which a connection table arrives in message pieces and replaces the
 * contents of a ConnectionManager. manyConnections builds a table already in key order,
 * test::connectionTableMessages cuts it into messages, and deliver hands each one to the type's
 * apply with a ConnectionTableBlock as the target. The block carries the state between pieces, so
 * the pieces of one table go to the same block in order, after its manager is set.
 */
#include "tests/support/ConnectionTableMessages.h"
#include "engine/graph/ConnectionTable.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace vk {
namespace {

// Records the manager's count at the moment of the callback, which shows whether the new table was
// already in place when the owner was told. The manager pointer must be set before a table is
// adopted.
struct CountingOwner final : ConnectionTableOwner {
    int adopted = 0;
    int countSeen = -1;
    ConnectionManager* manager = nullptr;
    void connectionTableAdopted() override
    {
        ++adopted;
        countSeen = manager->count();
    }
};

std::vector<Connection> manyConnections(int n)
{
    std::vector<Connection> conns;
    for (int i = 0; i < n; ++i) {
        Connection c;
        const int dst = 16 + i / 24; // the two EQs: 12 inputs x 2 kinds each
        // For i = 44 this gives source port 2, destination slot 17, input 10 and kind 0.
        c.word = Connection::makeWord(0, 0, 23, i % 3, 0, dst, (i % 24) / 2, i % 2); // key order
        c.amount = static_cast<int16_t>(i);
        conns.push_back(c);
    }
    return conns;
}

// Runs a message as the part does: the type's apply with a pointer to word 2
// and the words after word 3.
void deliver(const std::vector<uint16_t>& m, ConnectionTableBlock& block)
{
    // Word 2 holds the length of the whole message; apply gets that length less the four leading
    // words.
    ASSERT_EQ(m[2], m.size());
    moduleTypeOps(kTypeConnectionTable).apply(m.data() + 2, static_cast<int>(m.size()) - 4, &block.header, nullptr);
}

TEST(ConnectionTable, PieceCounts)
{
    EXPECT_EQ(connectionTablePieceCount(0, 3 + 31 * 8), 31);
    EXPECT_EQ(connectionTablePieceCount(1, 14 * 8), 14);
    EXPECT_EQ(connectionTablePieceCount(0, 3), 0);
    EXPECT_EQ(connectionTablePieceCount(0, 3 + 8 + 7), 1); // a partial connection is not read
    // Pieces too short for the header, or of negative length, count as zero connections.
    EXPECT_EQ(connectionTablePieceCount(0, 1), 0);
    EXPECT_EQ(connectionTablePieceCount(2, -4), 0);
}

TEST(ConnectionTable, FortyFiveConnectionsTravelInTwoPiecesAdoptedOnTheLast)
{
    const auto conns = manyConnections(45);
    const auto messages = test::connectionTableMessages(1, conns);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0][3], 0x0000); // piece 0, not last
    EXPECT_EQ(messages[0][6], 45 * 8 + 3); // table header
    EXPECT_EQ(messages[0].size(), 4u + 3 + 31 * 8);
    EXPECT_EQ(messages[1][3], 0x0101); // piece 1, last
    EXPECT_EQ(messages[1].size(), 4u + 14 * 8); // no header words

    auto manager = std::make_unique<ConnectionManager>();
    auto block = std::make_unique<ConnectionTableBlock>();
    CountingOwner owner;
    owner.manager = manager.get();
    block->manager = manager.get();
    block->owner = &owner;
    // One old connection makes a table replaced too early visible: the count would no longer be 1
    // after the first piece.
    manager->insert(26, 0, 0, 4, 0, 1, 0, 0); // the table before

    deliver(messages[0], *block);
    EXPECT_EQ(manager->count(), 1);
    EXPECT_EQ(owner.adopted, 0);
    deliver(messages[1], *block);
    EXPECT_EQ(owner.adopted, 1);
    EXPECT_EQ(owner.countSeen, 45);
    ASSERT_EQ(manager->count(), 45);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(manager->at(i).amount, conns[static_cast<size_t>(i)].amount) << i; // already in key order
    EXPECT_EQ(manager->slotModule(23), 0);
}

TEST(ConnectionTable, SinglePieceAndEmptyTable)
{
    ConnectionManager manager;
    auto block = std::make_unique<ConnectionTableBlock>();
    block->manager = &manager;
    deliver(test::connectionTableMessages(1, manyConnections(3))[0], *block);
    EXPECT_EQ(manager.count(), 3);
    const auto empty = test::connectionTableMessages(1, {});
    ASSERT_EQ(empty.size(), 1u);
    // The high byte is the piece number and the low byte marks the last piece, so a lone piece
    // carries 0x0001.
    EXPECT_EQ(empty[0][3], 0x0001);
    deliver(empty[0], *block);
    EXPECT_EQ(manager.count(), 0);
    EXPECT_EQ(manager.moduleCount(), 0);

    ConnectionTableBlock unowned; // no manager yet: ignored
    deliver(test::connectionTableMessages(1, manyConnections(3))[0], unowned);
}

} // namespace
} // namespace vk
