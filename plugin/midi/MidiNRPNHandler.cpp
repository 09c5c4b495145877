/*
 * Remembers the selected NRPN or RPN number and reports it to the listener on data entry;
 * selecting one kind clears the other, so an entry goes to the latest selection.
 */
#include "plugin/midi/MidiNRPNHandler.h"

#include <algorithm>

namespace vk::plugin {

bool MidiNRPNHandler::handleController(int controller, int value)
{
    const auto byte = static_cast<uint8_t>(value & 0x7F);
    switch (controller) {
    case 99:
        nrpnMsb_ = byte;
        rpnMsb_ = rpnLsb_ = kNull;
        return true;
    case 98:
        nrpnLsb_ = byte;
        rpnMsb_ = rpnLsb_ = kNull;
        return true;
    case 101:
        rpnMsb_ = byte;
        nrpnMsb_ = nrpnLsb_ = kNull;
        return true;
    case 100:
        rpnLsb_ = byte;
        nrpnMsb_ = nrpnLsb_ = kNull;
        return true;
    case 6:
        if (rpnMsb_ == kNull && rpnLsb_ == kNull) {
            // Example: 99 = 1 and 98 = 2 give number 1 * 128 + 2 = 130.
            if (!(nrpnMsb_ == kNull && nrpnLsb_ == kNull) && listener_ != nullptr)
                listener_->nrpnReceived(nrpnMsb_ * 128 + nrpnLsb_, value);
        } else if (rpnMsb_ == 0 && rpnLsb_ == 0 && listener_ != nullptr) {
            listener_->pitchBendRangeReceived(std::clamp(value, 0, 96));
        }
        // Data entry counts as consumed even when nothing is selected.
        return true;
    default:
        return false;
    }
}

} // namespace vk::plugin
