#include "engine/graph/ConnectionTable.h"

#include "engine/modules/ModuleTypes.h"

namespace vk {
namespace {

// `cmd` points at word 2 of the message; cmd[1] is its word 3:
// piece index << 8 | last-piece flag. The data follows from cmd[2].
void connectionTableApply(const uint16_t* cmd, int dataWords, BlockHeader* block, EngineContext*)
{
    auto* b = reinterpret_cast<ConnectionTableBlock*>(block);
    if (b->manager == nullptr)
        return;
    const int piece = cmd[1] >> 8;
    const bool last = (cmd[1] & 0xFF) != 0;
    const uint16_t* data = cmd + 2 + (piece == 0 ? kConnectionTableHeaderWords : 0);
    b->manager->load(data, connectionTablePieceCount(piece, dataWords), b->storage, piece == 0, last);
    if (last && b->owner != nullptr)
        b->owner->connectionTableAdopted();
}

} // namespace

int connectionTablePieceCount(int pieceIndex, int dataWords)
{
    const int words = dataWords - (pieceIndex == 0 ? kConnectionTableHeaderWords : 0);
    return words > 0 ? words / kExternalConnectionWords : 0;
}

const ModuleTypeOps kConnectionTableOps{nullptr, connectionTableApply,        nullptr, nullptr, nullptr, nullptr,
                                        0,       sizeof(ConnectionTableBlock)};

} // namespace vk
