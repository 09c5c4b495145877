#pragma once
// The MIDI-learn services of the MIDI manager.

namespace vk::plugin {

class ControlManager;

// What the editor's MIDI-learn window and configuration menu reach (through
// the MIDI manager). Each call does nothing, or answers 0, -1 or false, when
// there is no control manager.
class ControlMapSupportInterface {
public:
    virtual ~ControlMapSupportInterface() = default;
    virtual void assignController(int type, int number, int parameter) = 0;
    virtual void clearAssignment(int parameter) = 0;
    virtual int getControllerType(int parameter) = 0;
    virtual int getControllerNumber(int parameter) = 0;
    virtual void setLearnMinimum(float value) = 0;
    virtual void setLearnMaximum(float value) = 0;
    virtual float getMinimum(int type, int number, int parameter) = 0;
    virtual float getMaximum(int type, int number, int parameter) = 0;
    virtual bool isLearning() = 0;
    virtual void startLearning(int parameter) = 0;
    virtual void stopLearning() = 0;
    // Creates the control manager when missing.
    virtual ControlManager* getControlManager() = 0;
};

} // namespace vk::plugin
