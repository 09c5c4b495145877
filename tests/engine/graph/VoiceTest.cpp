// Voice lifetime with real envelopes: only the slot-6 envelope keeps a
// releasing voice sounding; the voice is freed in the block its release ends.
#include "tests/support/PartFixture.h"
#include "engine/modules/Envelope.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace vk::test {
namespace {

constexpr int kAbsent = -1;
constexpr int kShortRelease = 0; // 0.798 ms
constexpr int kLongRelease = 0x0AAB; // about 62 ms

class VoiceLifetime : public PartFixture {
public:
    void SetUp() override
    {
        PartFixture::SetUp();
        kernel.context().driftAmount = 0.0f; // no drift: release times as set
    }

    // A polyphonic part whose voices run the note gate into the envelopes of
    // slots 6 and 7 and those into the amplifier. Each envelope has the
    // shortest attack and decay, full sustain and the given release word, or
    // is left out of the graph (kAbsent).
    void build(int release6, int release7)
    {
        sendSettings(0, kAssignPoly, 1, 8);
        std::vector<Connection> graph;
        const int releases[2] = {release6, release7};
        const int amplifierInput[2] = {4, 2};
        for (int i = 0; i < 2; ++i) {
            if (releases[i] == kAbsent)
                continue;
            const int slot = 6 + i;
            sendBlock(0, slot, {{11, releases[i]}, {15, 0x4000}});
            graph.push_back(connection(0, 0, slot, 0));
            graph.push_back(connection(slot, 0, 8, amplifierInput[i]));
        }
        sendTable(0, graph);
        kernel.startParts(1);
        ASSERT_TRUE(part(0).graphBuilt());
    }

    Voice& voice() { return kernel.voice(0); }
    EnvelopeModule* envelope(int slot)
    {
        const int k = part(0).connections().slotModule(slot);
        return k >= 0 ? static_cast<EnvelopeModule*>(voice().modules[k]) : nullptr;
    }
    // Blocks from the note-off until the release of the envelope in a slot
    // has fallen to 1/10000: four release times, of at least 1 ms.
    float releaseBlocks(int slot)
    {
        const auto& b = *reinterpret_cast<const EnvelopeBlock*>(part(0).block(slot));
        return 4.0f * std::max(1.0f, b.release) * kernel.context().samplesPerMs / kBlockFrames;
    }

    // Plays note 60 into sustain.
    void playAndSustain()
    {
        noteOn(60);
        for (int i = 0; i < 8; ++i)
            render();
        ASSERT_EQ(voice().state(), kVoiceOn);
    }
};

struct ReleaseCase {
    const char* name;
    int release6, release7;
};
void PrintTo(const ReleaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceRelease : public VoiceLifetime, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(VoiceRelease, OnlyTheSlotSixEnvelopeKeepsTheVoiceUntilItsReleaseEnds)
{
    const ReleaseCase& c = GetParam();
    build(c.release6, c.release7);
    const Resources before = resources();
    playAndSustain();
    EnvelopeModule* env6 = envelope(6);
    EnvelopeModule* env7 = envelope(7);
    ASSERT_NE(env7, nullptr);
    const float expected = env6 != nullptr ? releaseBlocks(6) : 1.0f;

    noteOff(60);
    int blocks = 0;
    while (voice().state() != kVoiceFree && blocks < 100000) {
        render();
        ++blocks;
        if (voice().state() != kVoiceFree) {
            // Still rendered: releasing, its slot-6 envelope not finished.
            EXPECT_EQ(voice().state(), kVoiceReleasing);
            ASSERT_NE(env6, nullptr);
            EXPECT_EQ(env6->stage(), kStageRelease);
        }
    }
    EXPECT_NEAR(blocks, expected, 1.0f);
    // Pooled objects keep their state: the voice went in the block its
    // slot-6 envelope finished, whatever the slot-7 envelope was doing.
    if (env6 != nullptr) {
        EXPECT_EQ(env6->stage(), kStageFinished);
    }
    if (c.release7 == kLongRelease) {
        EXPECT_LT(blocks, releaseBlocks(7) - 1.0f);
        EXPECT_EQ(env7->stage(), kStageRelease);
    }
    EXPECT_EQ(voice().partIndex(), kNoPart);
    EXPECT_EQ(part(0).activeVoices(), 0);
    EXPECT_TRUE(part(0).releasedNotes().empty());
    EXPECT_EQ(resources(), before);
}

INSTANTIATE_TEST_SUITE_P(Envelopes, VoiceRelease,
                         ::testing::Values(ReleaseCase{"Slot6LongOutlivesSlot7", kLongRelease, kShortRelease},
                                           ReleaseCase{"Slot6ShortEndsBeforeSlot7", kShortRelease, kLongRelease},
                                           ReleaseCase{"Slot7AloneEndsAtOnce", kAbsent, kLongRelease}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(VoiceLifetime, AHeldVoiceStaysOnWithoutTheSlotSixEnvelope)
{
    build(kAbsent, kShortRelease);
    playAndSustain();
    for (int i = 0; i < 50; ++i)
        render();
    EXPECT_EQ(voice().state(), kVoiceOn);
    EXPECT_EQ(envelope(7)->stage(), kStageSustain);
    EXPECT_EQ(voice().releaseFlag, 0);
}

// The voice finds its envelopes, keyboard and amplifier by their operations:
// exactly those types answer them.
TEST(VoiceOperations, OnlyTheEnvelopeKeyboardAndAmplifierAnswerThem)
{
    for (const auto& [type, ops] : registeredModuleTypes()) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ops->finished != nullptr, type == kTypeEnvelope);
        EXPECT_EQ(ops->partInputs != nullptr, type == kTypeKeyboard);
        EXPECT_EQ(ops->mixTarget != nullptr, type == kTypeVca);
    }
}

} // namespace
} // namespace vk::test
