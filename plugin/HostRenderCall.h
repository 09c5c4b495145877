#pragma once
// Whether the calling thread is inside the host's render call of an
// instance (processReplacing), which must never wait for a lock. The
// processor knows the thread that ran its last block, but a host may move
// an instance between its process threads, and the VST entry reads values
// at a block's start, before the processor has seen the block: the entry
// marks its render calls with a scope.
namespace vk::plugin {

inline thread_local int tHostRenderCalls = 0;

inline bool insideHostRenderCall()
{
    return tHostRenderCalls > 0;
}

class HostRenderCallScope {
public:
    HostRenderCallScope() { ++tHostRenderCalls; }
    ~HostRenderCallScope() { --tHostRenderCalls; }
    HostRenderCallScope(const HostRenderCallScope&) = delete;
    HostRenderCallScope& operator=(const HostRenderCallScope&) = delete;
};

} // namespace vk::plugin
