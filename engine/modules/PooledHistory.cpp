/*
 * Zeroes the marker of an envelope object; the type check guards the downcast.
 */
#include "engine/modules/PooledHistory.h"

#include "engine/modules/Envelope.h"

namespace vk {

void forgetPooledHistory(ModuleRecord* m)
{
    if (moduleword::type(m->word) == kTypeEnvelope)
        static_cast<EnvelopeModule*>(m)->marker = 0;
}

} // namespace vk
