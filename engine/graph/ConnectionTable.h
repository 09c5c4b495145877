#pragma once
// The connection-table module (type 50, slot 28): no module object and no
// block of its own in the program. Its block copy is where the pieces of a
// connection-table message gather until the last one arrives; the part that
// owns the copy points it at its connection manager and at itself.
#include "engine/core/Module.h"
#include "engine/graph/ConnectionManager.h"

namespace vk {

// Told when a connection table has been adopted, so that the owner can
// recount its modules' arriving and leaving connections.
class ConnectionTableOwner {
public:
    virtual void connectionTableAdopted() = 0;

protected:
    ~ConnectionTableOwner() = default;
};

struct ConnectionTableBlock {
    BlockHeader header;
    ConnectionManager* manager = nullptr;
    ConnectionTableOwner* owner = nullptr;
    Connection storage[ConnectionManager::kCapacity];
};

// Connections carried by one piece of `dataWords` words after its word 3.
int connectionTablePieceCount(int pieceIndex, int dataWords);

extern const ModuleTypeOps kConnectionTableOps;

} // namespace vk
