// The host state chunk in-process: the page value, the bytes a fresh
// processor saves, a save in one instance restored into another, and chunks
// that are cut, damaged or random.
//
// Each test process has a data folder of its own. When the factory library
// of the repository (resources/factory) exists it is copied into that
// folder's factory folder first; the tests then make the user presets they
// need on top of whatever library is there.
#include "plugin/HostStateChunk.h"
#include "plugin/PresetChunks.h"
#include "plugin/VektariAudioFilter.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapping.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreset.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace vk::plugin;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t bitsOf(float f)
{
    uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

Bytes bytesOf(const juce::MemoryBlock& b)
{
    const auto* p = static_cast<const uint8_t*>(b.getData());
    return Bytes(p, p + b.getSize());
}

// The message thread's posted work (preset notifications), delivered.
void deliverMessages()
{
    vk::test::runMessageLoop(20);
}

// The repository's factory library, once per process, before any processor
// scans the data folder.
void installFactoryLibrary()
{
#ifdef VK_FACTORY_DIR
    static const bool done = [] {
        const std::filesystem::path from(VK_FACTORY_DIR);
        if (!std::filesystem::is_directory(from))
            return true;
        const vk::presets::MorvaneFindFolder folders(vk::presets::MorvaneFindFolder::defaultProductFolder());
        const std::filesystem::path to = std::filesystem::path(folders.getSaveFolder().toStdString()) / "Factory";
        std::filesystem::create_directories(to);
        std::filesystem::copy(
            from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)done;
#endif
}

// A processor whose editor (when open) stores a page of its choosing, as
// the product editor does.
class PagedFilter : public VektariAudioFilter {
public:
    class Editor final : public EditorServices {
    public:
        explicit Editor(PagedFilter& owner)
            : owner_(owner)
        {}
        void notifyParameterChanged(int, float) override {}
        void postGuiMessage(int, std::unique_ptr<GuiMessagePayload>) override {}
        void showModuleValue(int, int, int, int, float) override {}
        void storeEditorPage() override
        {
            ++stores;
            owner_.setDisplayPage(displayPageValue(page));
        }
        void refreshLayerParameters(int) override {}
        void refreshGlobalParameters() override {}
        void idleTick() override {}
        int page = 0;
        int stores = 0;

    private:
        PagedFilter& owner_;
    };

    EditorServices* activeEditorServices() override { return editorOpen ? &editorServices : nullptr; }
    bool editorOpen = false;
    Editor editorServices{*this};
};

std::unique_ptr<PagedFilter> makeFilter()
{
    installFactoryLibrary();
    auto f = std::make_unique<PagedFilter>();
    EXPECT_TRUE(f->initialise());
    f->prepareToPlay(48000.0, 512);
    deliverMessages();
    return f;
}

Bytes chunkOf(VektariAudioFilter& f)
{
    juce::MemoryBlock b;
    f.getStateInformation(b);
    return bytesOf(b);
}

// Equal chunks; otherwise where they part.
::testing::AssertionResult sameChunk(const Bytes& a, const Bytes& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure() << "chunks of " << a.size() << " and " << b.size() << " bytes part at byte "
                                         << i;
}

void restore(VektariAudioFilter& f, const Bytes& chunk)
{
    f.setStateInformation(chunk.empty() ? nullptr : chunk.data(), static_cast<int>(chunk.size()));
}

ControlManager& controls(VektariAudioFilter& f)
{
    return *f.getMidiManager().controlManagerIfAny();
}

// Maps with the ids 0 to 3 in the process-wide repository.
void makeMaps(VektariAudioFilter& f)
{
    ControlManager& c = controls(f);
    for (int i = 0; c.repository().getNameById(3).isEmpty() && i < 8; ++i)
        if (!c.repository().contains("State map " + juce::String(i)))
            c.createMap("State map " + juce::String(i));
    for (int id = 0; id <= 3; ++id)
        ASSERT_TRUE(c.repository().getNameById(id).isNotEmpty()) << id;
    c.selectMapById(0);
}

int currentMapId(VektariAudioFilter& f)
{
    const ControlMap* m = controls(f).currentMap;
    return m != nullptr ? m->id : 0;
}

std::vector<float> cachedValues(VektariAudioFilter& f)
{
    std::vector<float> v;
    for (int i = 0; i < vk::plugin::ParameterSlotCount; ++i)
        v.push_back(f.getParameterTable()->cachedValue(i));
    return v;
}

Bytes modelWords(VektariAudioFilter& f, int part)
{
    vk::MemoryPresetOutputStream out;
    EXPECT_EQ(part == 0 ? f.getKernelProgram()->writeGlobalBlocks(out) : f.getKernelProgram()->writeProgram(part, out),
              0);
    return out.bytes;
}

// What a restore may change, for "nothing changed" checks.
struct Fingerprint {
    uint32_t page;
    juce::String patch, lower, upper;
    int map;
    std::vector<float> values;
    Bytes words[3];
    int criteria[3];
    bool operator==(const Fingerprint& o) const
    {
        return page == o.page && patch == o.patch && lower == o.lower && upper == o.upper && map == o.map
               && values == o.values && words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2]
               && criteria[0] == o.criteria[0] && criteria[1] == o.criteria[1] && criteria[2] == o.criteria[2];
    }
};

Fingerprint fingerprint(VektariAudioFilter& f)
{
    Fingerprint p{bitsOf(f.getDisplayPage()),
                  f.getPatchFilterManager()->getCurrentPreset()->getId(),
                  f.getLowerFilterManager()->getCurrentPreset()->getId(),
                  f.getUpperFilterManager()->getCurrentPreset()->getId(),
                  currentMapId(f),
                  cachedValues(f),
                  {modelWords(f, 0), modelWords(f, 1), modelWords(f, 2)},
                  {f.getPatchFilterManager()->getNumCriteria(), f.getLowerFilterManager()->getNumCriteria(),
                   f.getUpperFilterManager()->getNumCriteria()}};
    return p;
}

juce::String attributeOf(vk::presets::MorvanePreset* p, const juce::String& key)
{
    const auto it = p->getAttributes().find(key);
    return it != p->getAttributes().end() ? it->second : juce::String();
}

// User presets for the round trip, made once per process by an instance of
// their own: two upper programs and a lower one that sound unlike the
// default, and a patch of the first and the lower one.
struct Library {
    juce::String upperA, upperB, lower, patch;
};

const Library& userLibrary()
{
    static const Library library = [] {
        Library l;
        auto s = makeFilter();
        s->setParameter(3, 0.8f);
        l.upperA = s->getUpperFilterManager()->saveAsNewPreset("State upper A")->getId();
        s->setParameter(3, 0.3f);
        s->setParameter(10, 0.7f);
        l.upperB = s->getUpperFilterManager()->saveAsNewPreset("State upper B")->getId();
        s->setParameter(95, 0.6f);
        l.lower = s->getLowerFilterManager()->saveAsNewPreset("State lower")->getId();
        s->getUpperFilterManager()->selectPreset(s->getUpperFilterManager()->getPresetById(l.upperA), false);
        s->setParameter(190, 0.4f);
        deliverMessages();
        l.patch = s->getPatchFilterManager()->saveAsNewPreset("State patch")->getId();
        deliverMessages();
        return l;
    }();
    return library;
}

// ---- The page value ------------------------------------------------------------

TEST(HostStatePage, ValueOfAPageIsRoundedOnceFromDouble)
{
    struct Case {
        int page;
        uint32_t bits;
    } cases[] = {
        {0, 0x3D4CCCCD}, // 0.05: CD CC 4C 3D
        {3, 0x3EB33333}, // 0.35: 33 33 B3 3E
        {9, 0x3F733333}, // 0.95
        {12, 0x3F733333}, // above 9: page 9
        {-4, 0x3D4CCCCD}, // below 0: page 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(displayPageValue(c.page)), c.bits) << c.page;
    // The same sum in float arithmetic is one step higher (34 33 B3 3E).
    volatile float tenth = 0.1f;
    EXPECT_EQ(bitsOf(3.0f * tenth + 0.05f), 0x3EB33334u);
}

TEST(HostStatePage, ValuesOutsideZeroToOneAreStoredAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, stored;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {inf, 0.0f},
                 {-inf, 0.0f},
                 {-0.01f, 0.0f},
                 {1.0001f, 0.0f},
                 {3.0e38f, 0.0f},
                 {0.0f, 0.0f},
                 {0.35f, 0.35f},
                 {1.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(storableDisplayPage(c.value)), bitsOf(c.stored)) << c.value;
}

// ---- What a processor saves ------------------------------------------------------

TEST(HostStateChunk, FreshProcessorSavesPageZeroThenTheEditorsPage)
{
    auto f = makeFilter();
    const Bytes fresh = chunkOf(*f);
    ASSERT_GT(fresh.size(), 8u);
    EXPECT_EQ(Bytes(fresh.begin(), fresh.begin() + 4), (Bytes{0, 0, 0, 0}));
    // The map id, then the modified marks (none here), close the chunk.
    int32_t id = 0;
    std::memcpy(&id, fresh.data() + fresh.size() - 12, 4);
    EXPECT_EQ(id, currentMapId(*f));
    EXPECT_EQ(Bytes(fresh.end() - 8, fresh.end()), (Bytes{'m', 'a', 'r', 'k', 0, 0, 0, 0}));

    // An open editor stores its page first, on the message thread only.
    f->editorOpen = true;
    f->editorServices.page = 0;
    Bytes saved = chunkOf(*f);
    EXPECT_EQ(f->editorServices.stores, 1);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), (Bytes{0xCD, 0xCC, 0x4C, 0x3D}));
    f->editorServices.page = 3;
    std::thread host([&] { saved = chunkOf(*f); });
    host.join();
    EXPECT_EQ(f->editorServices.stores, 1);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), (Bytes{0xCD, 0xCC, 0x4C, 0x3D}));
    saved = chunkOf(*f);
    EXPECT_EQ(f->editorServices.stores, 2);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), (Bytes{0x33, 0x33, 0xB3, 0x3E}));
}

// Restored page values: kept when they are 0..1, 0.0 otherwise.
TEST(HostStateChunk, RestoredPageValuesAreChecked)
{
    auto f = makeFilter();
    Bytes chunk = chunkOf(*f);
    const uint32_t cases[][2] = {{0x3EB33333, 0x3EB33333}, {0x7FC00000, 0}, {0x7F800000, 0},         {0xFF800000, 0},
                                 {0x40000000, 0},          {0xBF800000, 0}, {0x3F800000, 0x3F800000}};
    for (const auto& c : cases) {
        f->setDisplayPage(0.55f);
        std::memcpy(chunk.data(), &c[0], 4);
        restore(*f, chunk);
        EXPECT_EQ(bitsOf(f->getDisplayPage()), c[1]) << std::hex << c[0];
        const Bytes again = chunkOf(*f);
        uint32_t saved = 0;
        std::memcpy(&saved, again.data(), 4);
        EXPECT_EQ(saved, c[1]);
    }
}

// ---- The control-map id ----------------------------------------------------------

TEST(HostStateChunk, MissingMapIdSelectsMapZeroAndUnknownOnesTheEmptyMap)
{
    auto f = makeFilter();
    makeMaps(*f);
    controls(*f).selectMapById(3);
    const Bytes chunk = chunkOf(*f);
    int32_t id = 0;
    std::memcpy(&id, chunk.data() + chunk.size() - 12, 4);
    ASSERT_EQ(id, 3);

    // Cut inside the marks: the id still reads.
    for (size_t cut = 1; cut <= 8; ++cut) {
        controls(*f).selectMapById(2);
        restore(*f, Bytes(chunk.begin(), chunk.end() - static_cast<long>(cut)));
        EXPECT_EQ(currentMapId(*f), 3) << cut;
    }
    // Cut after the three records, or inside the id: map 0.
    for (size_t cut = 9; cut <= 12; ++cut) {
        controls(*f).selectMapById(2);
        restore(*f, Bytes(chunk.begin(), chunk.end() - static_cast<long>(cut)));
        EXPECT_EQ(currentMapId(*f), 0) << cut;
        EXPECT_EQ(controls(*f).currentMap, controls(*f).repository().getMap(controls(*f).repository().getNameById(0)));
    }
    restore(*f, chunk);
    EXPECT_EQ(currentMapId(*f), 3);

    // An id no map has: the shared empty map.
    Bytes unknown = chunk;
    const int32_t missing = 777;
    std::memcpy(unknown.data() + unknown.size() - 12, &missing, 4);
    restore(*f, unknown);
    EXPECT_EQ(controls(*f).currentMap, controls(*f).repository().getEmptyMap());
}

// A host compares what it saved with what the plug-in saves after reopening
// the song: a restore of an instance's own state saves the same bytes. With
// no stored map a fresh instance names map 0, and a state naming an id that
// no stored map has (-1, which older builds saved after a restore, or a map
// since deleted) is saved with that id again, while its controllers move
// nothing: the shared empty map is current.
TEST(HostStateChunk, AStateNamingNoStoredMapIsSavedAsRestored)
{
    auto fresh = makeFilter();
    ASSERT_TRUE(controls(*fresh).repository().maps().empty());
    const Bytes chunk = chunkOf(*fresh);
    int32_t saved = -2;
    std::memcpy(&saved, chunk.data() + chunk.size() - 12, 4);
    EXPECT_EQ(saved, 0);
    const auto naming = [&](int32_t id) {
        Bytes c = chunk;
        std::memcpy(c.data() + c.size() - 12, &id, 4);
        return c;
    };
    const struct {
        const char* what;
        Bytes chunk;
    } cases[] = {
        {"its own state", chunk},
        {"a state naming the shared empty map", naming(-1)},
        {"a state naming a deleted map", naming(777)},
    };
    for (const auto& c : cases) {
        auto b = makeFilter();
        restore(*b, c.chunk);
        deliverMessages();
        EXPECT_EQ(controls(*b).currentMap, controls(*b).repository().getEmptyMap()) << c.what;
        EXPECT_TRUE(sameChunk(chunkOf(*b), c.chunk)) << c.what;
        // Restored into the instance that saved it, too.
        restore(*fresh, c.chunk);
        deliverMessages();
        EXPECT_TRUE(sameChunk(chunkOf(*fresh), c.chunk)) << c.what;
    }
    // Another map chosen after such a restore is what the state names then.
    makeMaps(*fresh);
    restore(*fresh, naming(777));
    controls(*fresh).selectMapById(2);
    const Bytes chosen = chunkOf(*fresh);
    std::memcpy(&saved, chosen.data() + chosen.size() - 12, 4);
    EXPECT_EQ(saved, 2);
}

// ---- The modified marks ------------------------------------------------------------

// The marks of unsaved edits come back with the state: the patch's and each
// layer's apart. A chunk without them (as every chunk before them) restores
// with nothing marked; a damaged tag is no marks; bits above the three are
// ignored.
TEST(HostStateChunk, ModifiedMarksComeBackWithTheState)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    deliverMessages();
    vk::presets::MorvanePresetFilterManager& upper = *a->getUpperFilterManager();
    a->setParameter(12, 0.31f);
    upper.setModified(upper.getCurrentPreset(), true, true); // as an edit in the editor marks it
    deliverMessages();
    const Bytes chunk = chunkOf(*a);
    ASSERT_EQ(Bytes(chunk.end() - 8, chunk.end()), (Bytes{'m', 'a', 'r', 'k', 5, 0, 0, 0})); // patch and upper

    const auto withMarks = [&](const char* tag, uint32_t bits) {
        Bytes c(chunk.begin(), chunk.end() - 8);
        c.insert(c.end(), tag, tag + 4);
        for (int i = 0; i < 4; ++i)
            c.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return c;
    };
    const struct {
        const char* what;
        Bytes chunk;
        bool patch, lower, upper;
    } cases[] = {
        {"as saved", chunk, true, false, true},
        {"an older chunk, without marks", Bytes(chunk.begin(), chunk.end() - 8), false, false, false},
        {"cut inside the marks", Bytes(chunk.begin(), chunk.end() - 1), false, false, false},
        {"another tag", withMarks("marx", 7), false, false, false},
        {"the lower alone, which marks its patch as an edit does", withMarks("mark", 2), true, true, false},
        {"every bit", withMarks("mark", 0xFFFFFFFFu), true, true, true},
        {"only bits above the three", withMarks("mark", 0xFFFFFFF8u), false, false, false},
    };
    // Into a fresh instance, and into one that holds every mark from an
    // earlier restore of the same patch (which is then not loaded again):
    // what it held before makes no difference.
    for (const bool markedBefore : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(markedBefore ? "marked before" : "fresh");
            auto b = makeFilter();
            if (markedBefore) {
                restore(*b, withMarks("mark", 7));
                deliverMessages();
                ASSERT_TRUE(b->getPatchFilterManager()->isModified());
                ASSERT_TRUE(b->getLowerFilterManager()->isModified());
            }
            restore(*b, c.chunk);
            deliverMessages();
            EXPECT_EQ(b->getPatchFilterManager()->getCurrentPreset()->getId(), lib.patch) << c.what;
            EXPECT_EQ(b->getPatchFilterManager()->isModified(), c.patch) << c.what;
            EXPECT_EQ(b->getLowerFilterManager()->isModified(), c.lower) << c.what;
            EXPECT_EQ(b->getUpperFilterManager()->isModified(), c.upper) << c.what;
            EXPECT_EQ(modelWords(*b, 1), modelWords(*a, 1)) << c.what; // the edit itself, in every case
        }
    }
}

// ---- Save in one instance, restore into another -----------------------------------

TEST(HostStateChunk, AnotherInstanceRestoresTheWholeState)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    auto b = makeFilter();
    makeMaps(*a);
    const juce::String startUp = a->getPatchFilterManager()->getCurrentPreset()->getId();
    ASSERT_NE(lib.patch, startUp);

    // A: another patch, another upper program, unsaved edits of both layers
    // and of the patch (some above the host's 211), criteria, map 3, page 3.
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    deliverMessages();
    ASSERT_EQ(a->getUpperFilterManager()->getCurrentPreset()->getId(), lib.upperA);
    ASSERT_EQ(a->getLowerFilterManager()->getCurrentPreset()->getId(), lib.lower);
    a->getUpperFilterManager()->selectPreset(a->getUpperFilterManager()->getPresetById(lib.upperB), false);
    deliverMessages();
    const struct {
        int slot;
        float value;
    } edits[] = {{2, 0.61f},  {40, 0.27f},  {94, 0.83f},  {130, 0.12f}, {186, 0.71f}, {205, 0.33f},
                 {215, 0.9f}, {226, 0.45f}, {236, 0.66f}, {300, 0.38f}, {661, 0.52f}, {985, 0.24f}};
    for (const auto& e : edits)
        a->setParameter(e.slot, e.value);
    a->getPatchFilterManager()->setCriterionAttribute(0, "Mode");
    a->getPatchFilterManager()->setCriterionValues(0, juce::StringArray{"Whole", "Split"});
    a->getLowerFilterManager()->setCriterionAttribute(3, "Type");
    a->getLowerFilterManager()->setCriterionValues(3, juce::StringArray{"Bass", "Pad"});
    a->getUpperFilterManager()->setCriterionAttribute(1, "Characteristics");
    a->getUpperFilterManager()->setCriterionValues(1, juce::StringArray{"Bright"});
    a->getUpperFilterManager()->setCriterionAttribute(4, "Project");
    controls(*a).selectMapById(3);
    a->setDisplayPage(displayPageValue(3));
    deliverMessages();
    ASSERT_EQ(attributeOf(a->getPatchFilterManager()->getCurrentPreset(), "Program1"), lib.upperB);

    const Bytes chunk = chunkOf(*a);
    restore(*b, chunk);
    deliverMessages();

    EXPECT_EQ(cachedValues(*b), cachedValues(*a));
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(modelWords(*b, part), modelWords(*a, part)) << part;
    EXPECT_EQ(b->getPatchFilterManager()->getCurrentPreset()->getId(), lib.patch);
    EXPECT_EQ(b->getLowerFilterManager()->getCurrentPreset()->getId(), lib.lower);
    EXPECT_EQ(b->getUpperFilterManager()->getCurrentPreset()->getId(), lib.upperB);
    EXPECT_EQ(attributeOf(b->getPatchFilterManager()->getCurrentPreset(), "Program1"), lib.upperB);
    EXPECT_EQ(b->getPatchFilterManager()->getCriterionValues(0), (juce::StringArray{"Whole", "Split"}));
    EXPECT_EQ(b->getLowerFilterManager()->getCriterionAttribute(3), "Type");
    EXPECT_EQ(b->getLowerFilterManager()->getCriterionValues(3), (juce::StringArray{"Bass", "Pad"}));
    EXPECT_EQ(b->getUpperFilterManager()->getCriterionValues(1), juce::StringArray{"Bright"});
    EXPECT_EQ(b->getUpperFilterManager()->getCriterionAttribute(4), "Project");
    EXPECT_EQ(b->getUpperFilterManager()->getNumCriteria(), 2);
    EXPECT_EQ(currentMapId(*b), 3);
    EXPECT_EQ(bitsOf(b->getDisplayPage()), 0x3EB33333u);
    EXPECT_TRUE(sameChunk(chunkOf(*b), chunk));
}

// A restore on the host's own thread leaves the editor refreshes for the
// message thread and gives the same state.
TEST(HostStateChunk, RestoreOnTheHostsThread)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    makeMaps(*a);
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    a->setParameter(50, 0.42f);
    deliverMessages();
    const Bytes chunk = chunkOf(*a);

    auto b = makeFilter();
    std::thread host([&] { restore(*b, chunk); });
    host.join();
    deliverMessages();
    EXPECT_EQ(b->getPatchFilterManager()->getCurrentPreset()->getId(), lib.patch);
    EXPECT_EQ(cachedValues(*b), cachedValues(*a));
    EXPECT_TRUE(sameChunk(chunkOf(*b), chunk));
}

// A preset id that no preset has restores the "Default" preset with the
// saved sound over it.
TEST(HostStateChunk, UnknownIdsFallBackToDefault)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    deliverMessages();
    const Bytes chunk = chunkOf(*a);
    // The patch record's id starts at byte 4.
    const auto idEnd = std::find(chunk.begin() + 4, chunk.end(), 0);
    ASSERT_EQ(juce::String(reinterpret_cast<const char*>(chunk.data() + 4)), lib.patch);
    Bytes renamed(chunk.begin(), chunk.begin() + 4);
    for (char c : std::string("U_404404"))
        renamed.push_back(static_cast<uint8_t>(c));
    renamed.insert(renamed.end(), idEnd, chunk.end());

    auto b = makeFilter();
    restore(*b, renamed);
    deliverMessages();
    EXPECT_EQ(b->getPatchFilterManager()->getCurrentPreset(), b->getPatchManager()->getDefaultPreset());
    EXPECT_EQ(b->getUpperFilterManager()->getCurrentPreset()->getId(), lib.upperA);
    EXPECT_EQ(modelWords(*b, 0), modelWords(*a, 0));
}

// Every host parameter set (both layers and the patch), saved and restored:
// the model, what the host reads back and the chunk are the same.
TEST(HostStateChunk, EveryHostParameterSurvivesTheRoundTrip)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    makeMaps(*a);
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    deliverMessages();
    for (int i = 0; i <= kLastHostParameter; ++i)
        a->setParameter(i, static_cast<float>(0.2 + 0.6 * ((i * 37) % 101) / 100.0));
    const Bytes chunk = chunkOf(*a);

    auto b = makeFilter();
    restore(*b, chunk);
    deliverMessages();
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(modelWords(*b, part), modelWords(*a, part)) << part;
    for (int i = 0; i <= kLastHostParameter; ++i)
        EXPECT_EQ(b->getParameter(i), a->getParameter(i)) << i;
    EXPECT_TRUE(sameChunk(chunkOf(*b), chunk));
}

// ---- Cut, damaged and random chunks --------------------------------------------------

// Offsets of the records' ends, found by the same parser the restore uses.
int64_t recordsEnd(VektariAudioFilter& f, const Bytes& chunk)
{
    PresetChunkTarget target{*f.getKernelProgram(), f.getParameterTable(), [](const char*) {}};
    HostStateLayout layout;
    const juce::Result r = parseHostState(
        chunk.data(), static_cast<int64_t>(chunk.size()),
        [&](int part, juce::InputStream& in) { return checkContainer(target, part, in); }, layout);
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    return layout.recordsEnd;
}

TEST(HostStateChunk, EveryCutInsideTheRecordsChangesNothing)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    makeMaps(*a);
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    a->setParameter(7, 0.77f);
    a->getUpperFilterManager()->setCriterionAttribute(2, "Type");
    a->getUpperFilterManager()->setCriterionValues(2, juce::StringArray{"Lead"});
    a->setDisplayPage(displayPageValue(5));
    controls(*a).selectMapById(3);
    deliverMessages();
    const Bytes chunk = chunkOf(*a);
    const int64_t end = recordsEnd(*a, chunk);
    ASSERT_EQ(end + 12, static_cast<int64_t>(chunk.size())); // the map id and the marks

    auto b = makeFilter();
    controls(*b).selectMapById(2);
    const Fingerprint before = fingerprint(*b);
    ASSERT_FALSE(before == fingerprint(*a));
    testing::internal::CaptureStdout();
    for (int64_t n = 0; n < end; ++n) {
        restore(*b, Bytes(chunk.begin(), chunk.begin() + n));
        ASSERT_TRUE(fingerprint(*b) == before) << "cut at " << n;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    // One line per refused chunk.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), end);
    EXPECT_NE(log.find("Host state : chunk refused, no data"), std::string::npos);
    EXPECT_NE(log.find("Host state : chunk refused, upper program record: cut inside the criterion count"),
              std::string::npos);

    // From the records' end on, every prefix restores (map 0 until the id
    // is whole).
    for (int64_t n = end; n <= static_cast<int64_t>(chunk.size()); ++n) {
        controls(*b).selectMapById(2);
        restore(*b, Bytes(chunk.begin(), chunk.begin() + n));
        EXPECT_EQ(b->getUpperFilterManager()->getCriterionValues(2), juce::StringArray{"Lead"}) << n;
        EXPECT_EQ(currentMapId(*b), n >= end + 4 ? 3 : 0) << n;
    }
    deliverMessages();
    EXPECT_TRUE(sameChunk(chunkOf(*b), chunk));
}

TEST(HostStateChunk, SizesOutOfRangeAreRefusedUnread)
{
    auto f = makeFilter();
    const Fingerprint before = fingerprint(*f);
    testing::internal::CaptureStdout();
    f->setStateInformation(nullptr, 100);
    const uint8_t byte = 0;
    f->setStateInformation(&byte, 0);
    f->setStateInformation(&byte, -5);
    // (Only the size is looked at: the pointer's bytes are never read.)
    f->setStateInformation(&byte, static_cast<int>(kMaxHostStateBytes + 1));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fingerprint(*f) == before);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    EXPECT_NE(log.find("more than 16777216"), std::string::npos) << log;
}

// Counts that do not fit the bytes that remain are refused before anything
// is read past them.
TEST(HostStateChunk, CountsThatDoNotFitAreRefused)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    a->getUpperFilterManager()->setCriterionAttribute(2, "Type");
    a->getUpperFilterManager()->setCriterionValues(2, juce::StringArray{"Lead", "Pad"});
    deliverMessages();
    const Bytes chunk = chunkOf(*a);
    const int64_t end = recordsEnd(*a, chunk);
    // The upper record ends: count 1, key 2, "Type\0", 2 values "Lead\0" "Pad\0".
    const size_t criteria = static_cast<size_t>(end) - (4 + 4 + 5 + 4 + 5 + 4);
    const size_t values = static_cast<size_t>(end) - (5 + 4 + 4);
    int32_t check = 0;
    std::memcpy(&check, chunk.data() + criteria, 4);
    ASSERT_EQ(check, 1);
    std::memcpy(&check, chunk.data() + values, 4);
    ASSERT_EQ(check, 2);

    auto b = makeFilter();
    const Fingerprint before = fingerprint(*b);
    struct Case {
        size_t at;
        int32_t value;
        const char* log;
    } cases[] = {{criteria, 0x7FFFFFFF, "criteria, more than 2"},
                 {criteria, 3, "criteria, more than 2"},
                 {criteria, 2, "cut inside a criterion"},
                 {values, 0x10000000, "values do not fit"},
                 // (Fifteen: the twelve bytes of the map id and the marks
                 // may read as as many strings.)
                 {values, 15, "cut inside a criterion value"}};
    for (const Case& c : cases) {
        Bytes bad = chunk;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        testing::internal::CaptureStdout();
        restore(*b, bad);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_TRUE(fingerprint(*b) == before) << c.log;
    }
}

TEST(HostStateChunk, RandomAndDamagedChunksDoNoHarm)
{
    const Library& lib = userLibrary();
    auto a = makeFilter();
    a->getPatchFilterManager()->selectPreset(a->getPatchFilterManager()->getPresetById(lib.patch), false);
    a->getUpperFilterManager()->setCriterionAttribute(1, "Type");
    a->getUpperFilterManager()->setCriterionValues(1, juce::StringArray{"Lead"});
    deliverMessages();
    const Bytes chunk = chunkOf(*a);

    auto b = makeFilter();
    std::mt19937 random(20261214);
    int accepted = 0;
    for (int round = 0; round < 1000; ++round) {
        Bytes bad;
        if (round % 2 == 0) {
            bad.resize(random() % 2048);
            for (uint8_t& x : bad)
                x = static_cast<uint8_t>(random());
        } else {
            // The valid chunk with a few bytes changed, and now and then cut.
            bad = chunk;
            for (int k = 1 + static_cast<int>(random() % 6); k > 0; --k)
                bad[random() % bad.size()] = static_cast<uint8_t>(random());
            if (random() % 3 == 0)
                bad.resize(random() % bad.size());
        }
        const Fingerprint before = fingerprint(*b);
        testing::internal::CaptureStdout();
        restore(*b, bad);
        const std::string log = testing::internal::GetCapturedStdout();
        if (log.find("Host state : chunk refused") != std::string::npos) {
            // One line, and nothing changed.
            ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << round << log;
            ASSERT_TRUE(fingerprint(*b) == before) << round;
        } else {
            // Accepted: the instance saves a chunk that restores again.
            ++accepted;
            const Bytes again = chunkOf(*b);
            testing::internal::CaptureStdout();
            restore(*b, again);
            const std::string second = testing::internal::GetCapturedStdout();
            ASSERT_EQ(second.find("Host state"), std::string::npos) << round << second;
            ASSERT_EQ(chunkOf(*b), again) << round;
        }
    }
    deliverMessages();
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 1000);
}

} // namespace
