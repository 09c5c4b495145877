#pragma once
// A mapper is the object behind one or more slots of the parameter table: it
// turns a slot's value (normally 0..1) into edits of the kernel program model
// (module words, or the amounts, presence and sources of connections), reads
// the value back where it can, and answers the slot's names and value text.
//
// Mappers are reference counted: the table holds one count per slot that
// shows the mapper, and the last release destroys it. Every call comes
// through the table, under the program model's lock.
#include <juce_core/juce_core.h>

#include <vector>

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

// Conversions shared by the mappers.
// The Q14 word of v: trunc(v x 16384), saturated to 16 bits (0 for NaN).
int16_t toQ14Word(float v);
// The step of v for n steps: trunc(n x v) limited to 0..n - 1 (NaN gives 0).
int stepOf(float v, int n);

// The Q14 words that the table's values -1 .. 1 give.
inline constexpr int16_t kQ14ReachLow = -16384;
inline constexpr int16_t kQ14ReachHigh = 16384;
// Moves a module word of the program model that lies outside low .. high
// to the nearer end, posting it as setModuleWord does (`storeIndex` as
// there: where the block keeps the word, when not at `word`).
void holdModuleWord(SoftwareKernelProgram& program, int part, int slot, int word, int low, int high,
                    int storeIndex = -1);

class ParameterMapper {
public:
    explicit ParameterMapper(juce::String shortName = {}, juce::String longName = {});
    virtual ~ParameterMapper();
    ParameterMapper(const ParameterMapper&) = delete;
    ParameterMapper& operator=(const ParameterMapper&) = delete;

    // Applies the value of slot `index` to the program model.
    virtual void setValue(int index, float value) = 0;
    // The slot's value read back from the program model, or -1 when the
    // mapper cannot tell (the table then answers its cached value).
    virtual float getValue(int index) = 0;
    virtual juce::String getShortName(int index);
    virtual juce::String getName(int index);
    // False: the slot's display text comes from the kernel's value report.
    virtual bool hasOwnValueText(int index);
    // Default "%.3f".
    virtual juce::String getValueText(int index, float value);
    // After a restore has put words from outside into part `part` of the
    // program model (0: the global blocks), before the part plays them:
    // every module word and connection amount of that part that setValue
    // writes, lying beyond what it writes for the table's values -1 .. 1, is
    // moved to the nearer end of that. Words within it stay as they are.
    // Default: nothing (a mapper that writes no word of its own: a mode, or
    // a switch whose connections' amounts another mapper sets).
    virtual void holdWithinReach(int part);

    void addReference() { ++referenceCount_; }
    // Drops one count; destroys the mapper when it was the last.
    static void release(ParameterMapper* mapper);
    int referenceCount() const { return referenceCount_; }

protected:
    int referenceCount_ = 0;
    juce::String shortName_;
    juce::String longName_;
    bool ownValueText_ = true;
};

// One Q14 module word: the value as it is.
class ParameterMapperNormal : public ParameterMapper {
public:
    ParameterMapperNormal(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int moduleSlot,
                          int word, int part);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    void holdWithinReach(int part) override;

    int moduleSlot() const { return moduleSlot_; }
    int parameterWord() const { return word_; }
    int part() const { return part_; }

protected:
    SoftwareKernelProgram& program_;
    int moduleSlot_;
    int word_;
    int part_; // 0 global, 1 upper, 2 lower
};

// A switch: the value picks one of n steps, and the step's raw word (not
// Q14) is written to the module word.
class ParameterMapperDiscrete : public ParameterMapper {
public:
    // Steps 0, 1, ..., n - 1 (n of at least 1); setSteps overwrites them.
    ParameterMapperDiscrete(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part,
                            int moduleSlot, int word, int n);

    void setValue(int index, float value) override;
    // (first step whose word is in the block + 0.5) / n, -1 when none is.
    float getValue(int index) override;
    // Two steps: "On" when the step's word is not 0, else "Off"; otherwise
    // the step's word.
    juce::String getValueText(int index, float value) override;
    // The word within the lowest and highest step's words.
    void holdWithinReach(int part) override;

    // The raw words of the steps; a list of another length is ignored.
    void setSteps(const std::vector<int>& steps);
    const std::vector<int>& steps() const { return steps_; }
    int stepCount() const { return static_cast<int>(steps_.size()); }
    int moduleSlot() const { return moduleSlot_; }
    int parameterWord() const { return word_; }
    int part() const { return part_; }

protected:
    // The raw word in the program copy, or false when the block lacks it.
    bool readWord(int16_t* word) const;

    SoftwareKernelProgram& program_;
    int moduleSlot_;
    int word_;
    int part_;
    std::vector<int> steps_;
};

} // namespace vk::plugin
