// The parameter bus on its own: the messenger's registries, posting from
// any thread, delivery on the message thread, object messages and their
// payloads, and listeners that change the registry while they are called.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/RecordingGui.h"
#include "tests/support/ThreadTest.h"
#include "gui/kit/MVParameterMessenger.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vk::test {
namespace {

using gui::MVParameterMessenger;
using gui::ParameterBusMessage;
using vk::plugin::GuiMessagePayload;

// Records every call: which listener, id, value bits and thread.
struct CallLog {
    struct Call {
        int who;
        int id;
        uint32_t bits;
        std::thread::id thread;
    };
    std::vector<Call> calls;
    std::vector<int> who() const
    {
        std::vector<int> w;
        for (const Call& c : calls)
            w.push_back(c.who);
        return w;
    }
};

uint32_t bitsOf(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    return b;
}

struct Recorder final : MVParameterListener {
    Recorder(CallLog& l, int w)
        : log(l),
          who(w)
    {}
    void parameterChanged(int id, float value) override
    {
        log.calls.push_back({who, id, bitsOf(value), std::this_thread::get_id()});
    }
    CallLog& log;
    int who;
};

TEST(ParameterBus, OneIdsListenersRunInRegistrationOrder)
{
    CallLog log;
    Recorder a(log, 1), b(log, 2), c(log, 3);
    MVParameterMessenger m;
    m.addParameterListener(5, &a);
    m.addParameterListener(6, &c);
    m.addParameterListener(5, &b);
    m.addParameterListener(5, &a); // twice: called twice
    m.dispatchParameterValue(5, 0.5f);
    EXPECT_EQ(log.who(), (std::vector<int>{1, 2, 1}));

    // One removal takes both of a's registrations away; removing what is not
    // there, or under another id, does nothing.
    log.calls.clear();
    m.removeParameterListener(5, &a);
    m.removeParameterListener(5, &c);
    m.removeParameterListener(7, &b);
    m.dispatchParameterValue(5, 0.5f);
    m.dispatchParameterValue(6, 0.5f);
    m.dispatchParameterValue(8, 0.5f); // nobody listens
    EXPECT_EQ(log.who(), (std::vector<int>{2, 3}));
    EXPECT_EQ(m.parameterListenerCount(), 2);
    m.removeParameterListener(5, &b);
    m.removeParameterListener(6, &c);
    EXPECT_EQ(m.parameterListenerCount(), 0);
}

VK_THREAD_TEST(ParameterBus, AValuePostedOnAnotherThreadArrivesBitIdenticalOnTheMessageThread)
{
    CallLog log;
    Recorder r(log, 1);
    MVParameterMessenger m;
    m.addParameterListener(12, &r);
    m.addParameterListener(13, &r);
    const float values[] = {0.123456789f, 1.0f / 3.0f, -0.0f, 7.0e-39f /* subnormal */};
    std::thread poster([&] {
        for (float v : values)
            m.postParameterValue(12, v);
        m.postParameterValue(13, 0.5f);
    });
    poster.join();
    EXPECT_TRUE(log.calls.empty()); // nothing runs on the poster's thread
    deliverPostedMessages();
    ASSERT_EQ(log.calls.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.calls[i].id, 12);
        EXPECT_EQ(log.calls[i].bits, bitsOf(values[i])) << i; // in posting order, bit for bit
        EXPECT_EQ(log.calls[i].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(log.calls[4].id, 13);
    m.removeParameterListener(12, &r);
    m.removeParameterListener(13, &r);
}

struct ObjectRecorder final : MVGuiMessageListener {
    void guiMessageReceived(int id, const GuiMessagePayload* payload) override
    {
        ids.push_back(id);
        payloads.push_back(payload);
        firstValues.push_back(payload != nullptr && !payload->values.empty() ? payload->values[0] : -1.0f);
    }
    std::vector<int> ids;
    std::vector<const GuiMessagePayload*> payloads;
    std::vector<float> firstValues;
};

std::unique_ptr<GuiMessagePayload> galaxyPoints(float x)
{
    auto p = std::make_unique<GuiMessagePayload>();
    p->kind = 2;
    p->valueCount = 4;
    p->values = {x, 0.5f, 1.0f, 0.0f};
    p->header[0] = 0;
    p->header[1] = 1;
    return p;
}

// Kinds 1 and 2 are delivered, any other is ignored; an object reaches its
// listeners, a payload nobody hears is freed all the same (the leak check of
// the sanitizer build sees it), a null one arrives as null.
TEST(ParameterBus, MessagesOfEachKind)
{
    CallLog log;
    Recorder values(log, 1);
    ObjectRecorder objects;
    MVParameterMessenger m;
    m.addParameterListener(3, &values);
    m.addGuiMessageListener(0, &objects);

    const float v = 0.25f;
    int32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    for (int kind : {0, 1, 2, 3, -1})
        m.postMessage(new ParameterBusMessage(kind, 3, bits, nullptr));
    m.postGuiMessage(0, galaxyPoints(0.75f));
    m.postGuiMessage(9, galaxyPoints(0.1f)); // unheard
    m.postGuiMessage(0, nullptr);
    deliverPostedMessages();

    ASSERT_EQ(log.calls.size(), 1u); // kind 1 only
    EXPECT_EQ(log.calls[0].bits, bitsOf(0.25f));
    // Kind 2 on id 3 with a null payload: heard by nobody (no object listener
    // of id 3); the two posted to id 0 arrive in order.
    EXPECT_EQ(objects.ids, (std::vector<int>{0, 0}));
    EXPECT_EQ(objects.firstValues, (std::vector<float>{0.75f, -1.0f}));
    EXPECT_EQ(objects.payloads[1], nullptr);
    m.removeGuiMessageListener(0, &objects);
    m.removeParameterListener(3, &values);
    EXPECT_EQ(m.guiMessageListenerCount(), 0);
}

// Messages still queued when the messenger goes are dropped, payloads freed.
TEST(ParameterBus, MessagesOutlivingTheMessengerAreDropped)
{
    CallLog log;
    Recorder r(log, 1);
    {
        MVParameterMessenger m;
        m.addParameterListener(4, &r);
        m.postParameterValue(4, 0.5f);
        m.postGuiMessage(0, galaxyPoints(0.5f));
        m.removeParameterListener(4, &r);
    }
    deliverPostedMessages();
    EXPECT_TRUE(log.calls.empty());
}

// Listeners that change the registry while they are called: the call walks
// the registrations held when it started, skips those removed since (the
// removed object is already deleted here, so a call would be a use after
// free in the sanitizer build) and leaves those added meanwhile for the next.
TEST(ParameterBus, ListenersMayRemoveThemselvesOrOthersWhileCalled)
{
    struct Editing final : MVParameterListener {
        std::function<void()> onCall;
        std::vector<int>* calls = nullptr;
        int who = 0;
        void parameterChanged(int, float) override
        {
            calls->push_back(who);
            if (onCall)
                onCall();
        }
    };
    MVParameterMessenger m;
    std::vector<int> calls;
    auto make = [&](int who) {
        auto e = std::make_unique<Editing>();
        e->calls = &calls;
        e->who = who;
        return e;
    };
    auto self = make(1);
    auto remover = make(2);
    auto victim = make(3);
    auto adder = make(4);
    auto late = make(5);
    self->onCall = [&] { m.removeParameterListener(7, self.get()); };
    remover->onCall = [&] {
        m.removeParameterListener(7, victim.get());
        victim.reset();
    };
    adder->onCall = [&] {
        m.addParameterListener(7, late.get());
        adder->onCall = nullptr;
    };
    m.addParameterListener(7, self.get());
    m.addParameterListener(7, remover.get());
    m.addParameterListener(7, victim.get());
    m.addParameterListener(7, adder.get());

    m.dispatchParameterValue(7, 0.5f);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 4})); // the victim is not called, the late one not yet
    calls.clear();
    m.dispatchParameterValue(7, 0.5f);
    EXPECT_EQ(calls, (std::vector<int>{2, 4, 5})); // the one that removed itself is gone
    m.removeParameterListener(7, remover.get());
    m.removeParameterListener(7, adder.get());
    m.removeParameterListener(7, late.get());
    EXPECT_EQ(m.parameterListenerCount(), 0);
}

class AttachmentWrites : public EditorFixture {};

// A widget writes its id through its attachment, which pairs the begin and
// the end of a change: an end only after a begin, no second begin while one
// is open; without an id or without a bus nothing is written.
TEST_F(AttachmentWrites, TheAttachmentPairsEachBeginWithOneEnd)
{
    using Write = RecordingGui::Write;
    constexpr auto B = ParameterGesture::Begin;
    constexpr auto S = ParameterGesture::Set;
    constexpr auto E = ParameterGesture::End;
    struct Step {
        ParameterGesture gesture;
        float value;
    };
    const struct Case {
        const char* name;
        int id;
        std::vector<Step> steps;
        std::vector<Write> written;
    } cases[] = {
        {"a drag",
         150,
         {{B, 0.9f}, {S, 0.3f}, {S, 0.4f}, {E, 0.4f}},
         {{B, 150, 0.0f}, {S, 150, 0.3f}, {S, 150, 0.4f}, {E, 150, 0.4f}}},
        {"a set alone", 12, {{S, 0.7f}}, {{S, 12, 0.7f}}},
        {"an end without a begin", 150, {{E, 0.5f}, {S, 0.5f}}, {{S, 150, 0.5f}}},
        {"a begin while one is open",
         150,
         {{B, 0.0f}, {B, 0.0f}, {E, 0.2f}, {E, 0.2f}},
         {{B, 150, 0.0f}, {E, 150, 0.2f}}},
        {"a change after a change",
         12,
         {{B, 0.0f}, {E, 0.1f}, {B, 0.0f}, {E, 0.2f}},
         {{B, 12, 0.0f}, {E, 12, 0.1f}, {B, 12, 0.0f}, {E, 12, 0.2f}}},
        {"no id", -1, {{B, 0.0f}, {S, 0.3f}, {E, 0.3f}}, {}},
    };
    RecordingGui gui(productEditor());
    struct Quiet final : MVParameterListener {
        void parameterChanged(int, float) override {}
    } listener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui.clear();
        gui::ParameterAttachment attachment(&gui, listener, c.id);
        gui::ParameterAttachment withoutBus(nullptr, listener, c.id);
        for (const Step& step : c.steps) {
            for (gui::ParameterAttachment* a : {&attachment, &withoutBus}) {
                if (step.gesture == B)
                    a->beginGesture();
                else if (step.gesture == E)
                    a->endGesture(step.value);
                else
                    a->setValue(step.value);
            }
        }
        EXPECT_EQ(gui.writes, c.written);
        EXPECT_FALSE(attachment.isInGesture());
    }
}

// The bus hands a value written through an attachment to every listener of
// the id but the writer: posted (a real slot) or dispatched at once (the
// displayed layer). A write that names no writer reaches every listener.
TEST_F(AttachmentWrites, TheWriterHearsNothingOfItsOwnWrite)
{
    struct Heard final : MVParameterListener {
        std::vector<float> values;
        void parameterChanged(int, float value) override { values.push_back(value); }
    };
    productEditor();
    deliverPostedMessages(); // what the editor's making posted
    for (const int id : {12, vk::plugin::GuiParamDisplayedLayer}) {
        SCOPED_TRACE(id);
        Heard a, b;
        gui::ParameterAttachment first(&productEditor(), a, id);
        gui::ParameterAttachment second(&productEditor(), b, id);
        first.attach();
        second.attach();
        first.setValue(1.0f);
        deliverPostedMessages();
        second.setValue(0.0f);
        deliverPostedMessages();
        productEditor().setParameter(ParameterGesture::Set, id, 1.0f);
        deliverPostedMessages();
        EXPECT_EQ(a.values, (std::vector<float>{0.0f, 1.0f}));
        EXPECT_EQ(b.values, (std::vector<float>{1.0f, 1.0f}));
    }
}

} // namespace
} // namespace vk::test
