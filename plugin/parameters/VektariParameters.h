#pragma once
// The product's parameter table: every one of the 1,010 slots holds a mapper
// (shared mappers hold several slots), built in a fixed order because some
// mappers take others that must already exist (216 takes 6 and 7, 15 takes
// 16, 247 takes 248). After building, every cached value is set to 0 through
// notifyValueChanged (the listener hears (i, 0) for 0..1009 in order), and the
// selector state is read back from the program model.
#include "plugin/parameters/ParameterMapping.h"

namespace vk {
class VektariKernelProgram;
}

namespace vk::plugin {

class VektariParameters final : public ParameterMapping {
public:
    VektariParameters(VektariKernelProgram& program, MapperManagerListener* listener);

    void buildTable() override;

private:
    // Fills the slots; called once by the constructor.
    void buildParameterTable();
    void buildLayer(int layer);
    void buildPatchSlots();

    VektariKernelProgram& vektari_;
};

} // namespace vk::plugin
