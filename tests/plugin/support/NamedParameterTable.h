#pragma once
// A parameter table for the preset-record tests: every slot has a mapper
// with a short name and records, in one shared log, each value it is given
// (so tests see what reached the kernel side, and in which order).
//
// Names: upper-layer slots "UP<i>", lower-layer slots "L" + their upper
// twin's name without its "U", global slots "G<i>"; with these exceptions:
// 2 "UOsc1Rng", 3 "UOsc2Rng", 48 "UEf1Cut", 184 "Volume", 186 "ArpRate",
// 246 "LfoRiseT".
#include "plugin/parameters/ParameterMapping.h"

#include <utility>
#include <vector>

namespace vk::test {

class NamedParameterTable final : public vk::plugin::ParameterMapping {
public:
    using Log = std::vector<std::pair<int, float>>;

    class LoggingMapper final : public vk::plugin::ParameterMapper {
    public:
        LoggingMapper(juce::String name, Log& log)
            : ParameterMapper(std::move(name), "Long"),
              log_(log)
        {}
        void setValue(int index, float value) override { log_.emplace_back(index, value); }
        float getValue(int) override { return -1.0f; }

    private:
        Log& log_;
    };

    struct Listener final : vk::plugin::MapperManagerListener {
        void parameterValueChanged(int index, float value) override { calls.emplace_back(index, value); }
        Log calls;
    };

    static juce::String upperName(int upper)
    {
        switch (upper) {
        case 2:
            return "UOsc1Rng";
        case 3:
            return "UOsc2Rng";
        case 48:
            return "UEf1Cut";
        default:
            return "UP" + juce::String(upper);
        }
    }
    static juce::String nameOf(int i)
    {
        const int layer = vk::plugin::parameterLayer(i);
        if (layer == 0)
            return upperName(i);
        if (layer == 1)
            return "L" + upperName(vk::plugin::upperParameterIndex(i)).substring(1);
        switch (i) {
        case 184:
            return "Volume";
        case 186:
            return "ArpRate";
        case 246:
            return "LfoRiseT";
        default:
            return "G" + juce::String(i);
        }
    }

    explicit NamedParameterTable(vk::SoftwareKernelProgram& program)
        : ParameterMapping(program, &listener)
    {
        buildTable();
    }
    void buildTable() override
    {
        for (int i = 0; i < vk::plugin::ParameterSlotCount; ++i)
            setMapper(i, new LoggingMapper(nameOf(i), log));
    }

    Listener listener;
    Log log; // every mapper set, in order
};

} // namespace vk::test
