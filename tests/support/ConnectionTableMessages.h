/*
 * Each message starts with four command words, followed in the first piece by three table header
 * words, and then by connections in list order.
 */
#pragma once
// Builds the opcode-22 messages that carry a connection table to a part, in
// pieces of at most 31 connections (as the program model sends them).
#include "engine/graph/ConnectionManager.h"
#include "engine/kernel/Opcodes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vk::test {

inline std::vector<std::vector<uint16_t>> connectionTableMessages(int part, const std::vector<Connection>& conns)
{
    std::vector<std::vector<uint16_t>> messages;
    const int count = static_cast<int>(conns.size());
    int done = 0;
    int piece = 0;
    // The body runs at least once, so an empty list still yields one message, of 7 words and
    // marked as last.
    do {
        const int n = std::min(kConnectionsPerPiece, count - done);
        const bool last = done + n == count;
        std::vector<uint16_t> m = {static_cast<uint16_t>(part << 8 | kOpWriteBlock), blockcmd::word1(50, 1), 0,
                                   blockcmd::tableWord3(piece, last)};
        if (piece == 0) {
            m.push_back(0x01A0);
            m.push_back(0x0032);
            // Covers the whole table, not just this piece: 40 connections give 40 * 8 + 3 = 323.
            m.push_back(static_cast<uint16_t>(count * 8 + 3));
        }
        for (int i = done; i < done + n; ++i) {
            std::array<uint16_t, kExternalConnectionWords> w{};
            writeExternalConnection(conns[static_cast<size_t>(i)], w.data());
            m.insert(m.end(), w.begin(), w.end());
        }
        // The length includes the four leading words and is known only once the connections are
        // in.
        m[2] = static_cast<uint16_t>(m.size());
        messages.push_back(std::move(m));
        done += n;
        ++piece;
    } while (done < count);
    return messages;
}

} // namespace vk::test
