#pragma once
// Modulation routing by connections: the router that keeps one connection
// from a chosen source to a chosen destination, and the patch-level bend and
// LFO-routing switches and amounts, which act on the upper layer's part and,
// while the play mode is not Whole, on the lower layer's part too.
#include "plugin/parameters/ParameterMapper.h"

namespace vk {
class SoftwareKernelProgram;
class VektariKernelProgram;
} // namespace vk

namespace vk::plugin {

class ParameterMapping;

// One connection of a part-independent mapper: (source slot, port) ->
// (destination slot, input) with its kind.
struct Link {
    int sourceSlot;
    int sourcePort;
    int kind;
    int destSlot;
    int destInput;
};

// Up to three slots choose the source, the destination and the amount of at
// most one live connection; a change of source or destination moves the live
// connection with its amount. The routing number is the kind of every
// connection the router makes.
class ParameterMapperRouter : public ParameterMapper {
public:
    static constexpr int kMaxEntries = 16;
    enum TextMode : int { kPlainText = 0, kSignedText = 1 };

    // Selector and amount slots are absolute indices, -1 when absent.
    ParameterMapperRouter(juce::String shortName, juce::String longName, ParameterMapping& table,
                          SoftwareKernelProgram& program, int part, int sourceSelector, int destSelector,
                          int amountSlot, int kind);

    // A negative slot or port stands for none. Entries beyond 16 are ignored.
    void addSource(int slot, int port);
    void addDestination(int slot, int input, int extra);
    void setTextMode(int mode) { textMode_ = mode; }

    void setValue(int index, float value) override;
    float getValue(int index) override;
    // The short name with "S", "D" or "A" for the router's three slots.
    juce::String getShortName(int index) override;
    // Plain "%.3f" of the value, signed "%+.3f" of 2v - 1.
    juce::String getValueText(int index, float value) override;
    // The amount of every route the router can make.
    void holdWithinReach(int part) override;

protected:
    struct Source {
        int slot, port;
    };
    struct Destination {
        int slot, input, extra;
    };
    // The route the router works on: (source c, destination e) and its amount
    // f, the live connection winning over the cached selector values.
    struct Route {
        int c, e;
        float f;
        bool found;
    };
    Route currentRoute() const;
    // One walk over the part's table: whether route (c, e) is live and the
    // amount of its first connection, and the first live route in the order
    // sources, then destinations, with its first connection's amount.
    struct RouteScan {
        bool selected = false;
        float selectedAmount = 0.0f;
        bool any = false;
        int c = 0, e = 0;
        float amount = 0.0f;
    };
    RouteScan scanRoutes(int c, int e) const;
    // Whether selecting (c, e) changes nothing: the route found is (c, e)
    // and removing and adding it again would leave the table as it is (a set
    // of a selector to the step it shows posts nothing).
    bool routeStays(const Route& r, int c, int e) const;
    bool usable(int c, int e) const;
    void removeRoute(int c, int e);
    void addRoute(int c, int e, float amount);
    void setRouteAmount(int c, int e, float amount);

    ParameterMapping& table_;
    SoftwareKernelProgram& program_;
    int kind_;
    int part_;
    int sourceSelector_;
    int destSelector_;
    int amountSlot_;
    int sourceCount_ = 0;
    int destCount_ = 0;
    int textMode_ = kPlainText;
    Source sources_[kMaxEntries] = {};
    Destination destinations_[kMaxEntries] = {};
};

// The amount of one connection in the layers' parts.
class ParameterMapperDoubleConnectionAmount : public ParameterMapper {
public:
    ParameterMapperDoubleConnectionAmount(juce::String shortName, juce::String longName, const Link& connection,
                                          VektariKernelProgram& program);

    void setValue(int index, float value) override;
    // The upper part's amount; the last value set while it is absent.
    float getValue(int index) override;
    void holdWithinReach(int part) override;

protected:
    // The connection's amount in a layer's part within low .. high.
    void holdAmount(int part, int16_t low, int16_t high);

private:
    Link connection_;
    float amount_ = 0.0f;
    VektariKernelProgram& program_;
};

// The amount of two connections (both oscillators) in the layers' parts.
class ParameterMapper2DoubleConnectionAmount : public ParameterMapper {
public:
    ParameterMapper2DoubleConnectionAmount(juce::String shortName, juce::String longName, VektariKernelProgram& program,
                                           const Link& first, const Link& second);

    void setValue(int index, float value) override;
    // The first connection's amount in the upper part; the last value set
    // (0 at first) while it is absent.
    float getValue(int index) override;
    void holdWithinReach(int part) override;

protected:
    // Both connections' amounts in a layer's part within low .. high.
    void holdAmounts(int part, int16_t low, int16_t high);

private:
    Link first_;
    Link second_;
    float amount_ = 0.0f;
    VektariKernelProgram& program_;
};

// On adds the connection (amount 0) and re-applies the amount slot; off
// removes it. Reads 1 or 0 by the upper part.
class ParameterMapperDoubleConnectionSwitch : public ParameterMapper {
public:
    ParameterMapperDoubleConnectionSwitch(juce::String shortName, juce::String longName, const Link& connection,
                                          int extra, int amountSlot, ParameterMapping& table,
                                          VektariKernelProgram& program);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;

private:
    Link connection_;
    int extra_;
    int amountSlot_;
    ParameterMapping& table_;
    VektariKernelProgram& program_;
};

// The bend switches of the oscillators and of the filter.
class ParameterMapperDoubleConnectionSwitchVCO : public ParameterMapperDoubleConnectionSwitch {
public:
    using ParameterMapperDoubleConnectionSwitch::ParameterMapperDoubleConnectionSwitch;
};
class ParameterMapperDoubleConnectionSwitchVCF : public ParameterMapperDoubleConnectionSwitch {
public:
    using ParameterMapperDoubleConnectionSwitch::ParameterMapperDoubleConnectionSwitch;
};

// The same for two connections: on adds the second and then the first.
class ParameterMapper2DoubleConnectionSwitch : public ParameterMapper {
public:
    ParameterMapper2DoubleConnectionSwitch(juce::String shortName, juce::String longName, ParameterMapping& table,
                                           VektariKernelProgram& program, const Link& first, const Link& second,
                                           int extra, int amountSlot);

    void setValue(int index, float value) override;
    // 1 while the second connection exists in the upper part.
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;

private:
    Link first_;
    Link second_;
    int extra_;
    int amountSlot_;
    ParameterMapping& table_;
    VektariKernelProgram& program_;
};

// Filter pitch-bend amount: 25 steps of a semitone, sent as step / 24.
class VkVCFBendAmount : public ParameterMapperDoubleConnectionAmount {
public:
    explicit VkVCFBendAmount(VektariKernelProgram& program);

    void setValue(int index, float value) override;
    juce::String getValueText(int index, float value) override;
    // Within 0 .. 1.0 (24 semitones).
    void holdWithinReach(int part) override;
};

// Oscillator pitch-bend amount: the same on both oscillators.
class VekVCOBendAmount : public ParameterMapper2DoubleConnectionAmount {
public:
    explicit VekVCOBendAmount(VektariKernelProgram& program);

    void setValue(int index, float value) override;
    juce::String getValueText(int index, float value) override;
    // Within 0 .. 1.0 (24 semitones).
    void holdWithinReach(int part) override;
};

} // namespace vk::plugin
