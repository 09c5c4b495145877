#pragma once
// The two small word-stream interfaces through which the program model reads
// and writes its payloads ('prog' for one layer, 'mult' for the global
// blocks). Words travel as little-endian 16-bit values. The adapters over the
// framework's file streams live with the preset code; the memory streams
// below serve tests and tools.
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

namespace vk {

class PresetInputStream {
public:
    // Reads one 16-bit word into v. 0 on success; otherwise a non-zero code
    // (v is then 0).
    virtual int readShort(int16_t& v) = 0;
    // True when no byte remains.
    virtual bool isExhausted() = 0;
    // Reads up to count bytes into buffer: 0 when exactly count bytes were
    // read, -1 otherwise (the bytes read stay in the buffer).
    virtual int readExactly(uint8_t* buffer, int count) = 0;
    // Moves forward by count bytes, stopping at the end. A count below 1
    // does nothing: a stream never moves backwards.
    virtual void skip(int count) = 0;

protected:
    ~PresetInputStream() = default;
};

class PresetOutputStream {
public:
    // Writes one 16-bit word: 0 when the stream took it, non-zero otherwise.
    virtual int writeShort(int16_t v) = 0;
    // Writes count bytes: 0 when the stream took them, -1 otherwise.
    virtual int write(const uint8_t* buffer, int count) = 0;

protected:
    ~PresetOutputStream() = default;
};

// A byte vector as an output stream, optionally refusing to grow beyond a
// capacity (a full disk).
class MemoryPresetOutputStream final : public PresetOutputStream {
public:
    explicit MemoryPresetOutputStream(size_t capacity = SIZE_MAX)
        : capacity_(capacity)
    {}

    int writeShort(int16_t v) override
    {
        const uint16_t u = static_cast<uint16_t>(v);
        const uint8_t b[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
        return write(b, 2);
    }
    int write(const uint8_t* buffer, int count) override
    {
        if (count < 0 || buffer == nullptr || bytes.size() + static_cast<size_t>(count) > capacity_)
            return -1;
        bytes.insert(bytes.end(), buffer, buffer + count);
        return 0;
    }

    std::vector<uint8_t> bytes;

private:
    size_t capacity_;
};

// An input stream over a byte vector (copied).
class MemoryPresetInputStream final : public PresetInputStream {
public:
    explicit MemoryPresetInputStream(std::vector<uint8_t> data)
        : bytes_(std::move(data))
    {}

    int readShort(int16_t& v) override
    {
        v = 0;
        if (bytes_.size() - pos_ < 2) {
            pos_ = bytes_.size();
            return -1;
        }
        v = static_cast<int16_t>(static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return 0;
    }
    bool isExhausted() override { return pos_ >= bytes_.size(); }
    int readExactly(uint8_t* buffer, int count) override
    {
        if (count < 0 || buffer == nullptr)
            return -1;
        const size_t n = std::min(bytes_.size() - pos_, static_cast<size_t>(count));
        for (size_t i = 0; i < n; ++i)
            buffer[i] = bytes_[pos_ + i];
        pos_ += n;
        return n == static_cast<size_t>(count) ? 0 : -1;
    }
    void skip(int count) override
    {
        if (count > 0)
            pos_ += std::min(bytes_.size() - pos_, static_cast<size_t>(count));
    }

    size_t position() const { return pos_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

} // namespace vk
