#pragma once
// Parses the NRPN (99/98) and RPN (101/100) selections and their data entry
// (controller 6). Audio thread.
#include <cstdint>

namespace vk::plugin {

class MidiNRPNListener {
public:
    virtual ~MidiNRPNListener() = default;
    virtual void nrpnReceived(int number, int value) = 0;
    virtual void pitchBendRangeReceived(int semitones) = 0;
};

class MidiNRPNHandler {
public:
    explicit MidiNRPNHandler(MidiNRPNListener* listener = nullptr)
        : listener_(listener)
    {}

    // True when the controller is one of 99, 98, 101, 100 and 6 (consumed).
    bool handleController(int controller, int value);

private:
    static constexpr uint8_t kNull = 127;

    MidiNRPNListener* listener_;
    uint8_t rpnMsb_ = kNull;
    uint8_t rpnLsb_ = kNull;
    uint8_t nrpnMsb_ = kNull;
    uint8_t nrpnLsb_ = kNull;
};

} // namespace vk::plugin
