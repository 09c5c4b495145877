/*
 * Carries 16-bit words, low byte first, and counted blocks over framework streams, with 0 for
 * success and -1 for a short read or a refused write.
 */
#include "presets/MVPresetStreams.h"

namespace vk::presets {

int MVPresetInputStream::readShort(int16_t& v)
{
    uint8_t b[2] = {0, 0};
    const int n = s_->read(b, 2);
    if (n != 2) {
        v = 0;
        return -1;
    }
    // Bytes 34 12 give 0x1234, and FE FF give -2.
    v = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    return 0;
}

int MVPresetInputStream::readExactly(uint8_t* buffer, int count)
{
    if (buffer == nullptr || count < 0)
        return -1;
    int total = 0;
    // One read may return less than asked for, so it is repeated until count is reached or nothing
    // more comes; a count of 0 succeeds without reading.
    while (total < count) {
        const int n = s_->read(buffer + total, count - total);
        if (n <= 0)
            break;
        total += n;
    }
    return total == count ? 0 : -1;
}

void MVPresetInputStream::skip(int count)
{
    if (count > 0)
        s_->skipNextBytes(count);
}

int MVPresetOutputStream::writeShort(int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    const uint8_t b[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
    return write(b, 2);
}

int MVPresetOutputStream::write(const uint8_t* buffer, int count)
{
    if (buffer == nullptr || count < 0)
        return -1;
    return s_->write(buffer, static_cast<size_t>(count)) ? 0 : -1;
}

} // namespace vk::presets
