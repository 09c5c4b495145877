// The placement table's long names are the parameter table's: a caption
// written from a long name cannot silently belong to another parameter.
#include "plugin/parameters/VektariParameters.h"
#include "engine/program/KernelProgram.h"

#include "tests/support/CapturingKernel.h"

#include "gui/layout/FrontPanelLayout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vk::plugin {
namespace {

TEST(FrontPanelLayout, LongNamesAreTheParameterTablesAndEveryControlHasACaption)
{
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    program.initialise();
    VektariParameters table{program, nullptr};
    for (const auto& c : gui::controlPlacements()) {
        SCOPED_TRACE(c.id);
        EXPECT_GT(std::strlen(c.caption.text), 0u);
        if (c.id < ParameterSlotCount)
            EXPECT_EQ(table.getLongName(c.id), juce::String(c.longName));
        else
            EXPECT_STREQ(c.longName, ""); // GUI-only ids have no long name
    }
}

} // namespace
} // namespace vk::plugin
