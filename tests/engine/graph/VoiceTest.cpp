// Voice render: only envelope 1 (slot 6) keeps a releasing voice sounding.
#include "PartFixture.h"
#include "graph/VoiceMixTargets.h"

namespace vk::test {
namespace {

class VoiceRender : public PartFixture {
public:
    BlockHeader blocks[2]{};
    EnvelopeStageView envelopes[2]{};

    // A releasing voice of part 1 whose own modules are two envelopes in the
    // given stages (slot 6 and slot 7).
    void SetUp() override
    {
        PartFixture::SetUp();
        // The stand-in envelopes only hold a stage; once the real envelope
        // runs, its own tests with a voice cover this.
        if (moduleTypeOps(kTypeEnvelope).process != nullptr)
            GTEST_SKIP() << "the envelope module is built: stand-ins would be processed";
    }

    Voice& releasingVoice(int stage1, int stage2)
    {
        kernel.startParts(1);
        Voice& v = kernel.voice(5);
        v.part = &part(0);
        v.setPartIndex(0);
        v.setState(kVoiceReleasing);
        const int stages[2] = {stage1, stage2};
        for (int i = 0; i < 2; ++i) {
            blocks[i].slot = static_cast<uint8_t>(6 + i);
            blocks[i].leaving = 1;
            envelopes[i].block = &blocks[i];
            envelopes[i].word = moduleword::withType(0, kTypeEnvelope);
            envelopes[i].stageWord = static_cast<uint32_t>(stages[i]);
            v.modules[i] = &envelopes[i];
        }
        v.ownModules = 2;
        return v;
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        Voice& v = kernel.voice(5);
        v.modules[0] = v.modules[1] = nullptr;
        v.ownModules = 0;
        v.setState(kVoiceFree);
        v.setPartIndex(kNoPart);
    }
};

TEST_F(VoiceRender, EnvelopeOneInReleaseKeepsTheVoice)
{
    Voice& v = releasingVoice(3, 4);
    renderVoice(v, nullptr, nullptr);
    EXPECT_EQ(v.state(), kVoiceReleasing);
}

TEST_F(VoiceRender, EnvelopeTwoAloneDoesNotKeepTheVoice)
{
    Voice& v = releasingVoice(4, 3);
    renderVoice(v, nullptr, nullptr);
    EXPECT_EQ(v.state(), kVoiceFinished);
}

TEST_F(VoiceRender, AnOnVoiceWithFinishedEnvelopesStaysOn)
{
    Voice& v = releasingVoice(4, 4);
    v.setState(kVoiceOn);
    v.releaseFlag = 1;
    renderVoice(v, nullptr, nullptr);
    EXPECT_EQ(v.state(), kVoiceOn);
    EXPECT_EQ(v.releaseFlag, 0);
}

} // namespace
} // namespace vk::test
