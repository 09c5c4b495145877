#pragma once
// Table-driven mapper tests on the real program model and a capturing
// kernel: each case sets one slot through a table and lists what it expects
// of the posted messages (read back as text), block words, connections,
// notifications, read-back and value text.
#include "plugin/parameters/ParameterMapping.h"

#include "tests/support/CapturingKernel.h"
#include "engine/core/Module.h"
#include "engine/graph/ConnectionManager.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vk::plugin::cases {

using Strings = std::vector<std::string>;

// "part:(src,port)->(dst,input)kKIND"; the full form adds " a<amount> x<extra>".
inline std::string name(int part, const Connection& c)
{
    return std::to_string(part) + ":(" + std::to_string(c.sourceSlot()) + "," + std::to_string(c.sourcePort()) + ")->("
           + std::to_string(c.destSlot()) + "," + std::to_string(c.destInput()) + ")k" + std::to_string(c.kind());
}
inline std::string full(int part, const Connection& c)
{
    return name(part, c) + " a" + std::to_string(c.amount) + " x" + std::to_string(c.extra);
}

inline std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Reads posted messages back as text, following the connection edits on a
// copy of the tables as they were before the operation:
//   "set P/SLOT/WORD=RAW", "block P/SLOT", "amount CONNECTION=Q14",
//   "add FULL", "replace FULL", "remove CONNECTION", "other".
class MessageReader {
public:
    explicit MessageReader(const SoftwareKernelProgram& before)
    {
        for (int part = 1; part <= 2; ++part) {
            const ConnectionManager& m = before.connections(part);
            tables_[part - 1].assign(m.connections(), m.connections() + m.count());
        }
    }

    std::string read(const KernelMessage& msg)
    {
        const auto& w = msg.words;
        const int part = w[0] >> 8;
        const int index = w[1] >> 8;
        std::vector<Connection>* table = part == 1 || part == 2 ? &tables_[part - 1] : nullptr;
        auto record = [&]() {
            Connection c;
            readExternalConnection(&w[2], &c);
            return c;
        };
        const size_t i = static_cast<size_t>(index);
        switch (msg.kind) {
        case MessageKind::SetParameter: {
            const int slot = moduleSlotOf(w[1] & 0xFF, w[1] >> 8, w[2] & 0xFF);
            return "set " + std::to_string(part) + "/" + std::to_string(slot) + "/" + std::to_string(w[2] >> 8) + "="
                   + std::to_string(static_cast<int16_t>(w[3]));
        }
        case MessageKind::ModuleBlock:
            // Word 2 holds the length, word 3 the instance in its high byte.
            return "block " + std::to_string(part) + "/"
                   + std::to_string(moduleSlotOf(w[1] & 0xFF, w[1] >> 8, w[3] >> 8));
        case MessageKind::ConnectionAmount:
            if (table == nullptr || i >= table->size())
                return "amount ?";
            (*table)[i].amount = static_cast<int16_t>(w[2]);
            return "amount " + name(part, (*table)[i]) + "=" + std::to_string(static_cast<int16_t>(w[2]));
        case MessageKind::AddConnection:
            if (table == nullptr || i > table->size())
                return "add ?";
            table->insert(table->begin() + index, record());
            return "add " + full(part, record());
        case MessageKind::ReplaceConnection:
            if (table == nullptr || i >= table->size())
                return "replace ?";
            (*table)[i] = record();
            return "replace " + full(part, record());
        case MessageKind::RemoveConnection: {
            if (table == nullptr || i >= table->size())
                return "remove ?";
            const std::string s = "remove " + name(part, (*table)[i]);
            table->erase(table->begin() + index);
            return s;
        }
        default:
            return "other";
        }
    }

private:
    std::vector<Connection> tables_[2];
};

// A connection of parts 1-2 by its full or its name-only description.
inline bool hasConnection(const SoftwareKernelProgram& p, const std::string& description)
{
    for (int part = 1; part <= 2; ++part) {
        const ConnectionManager& m = p.connections(part);
        for (int i = 0; i < m.count(); ++i)
            if (full(part, m.at(i)) == description || name(part, m.at(i)) == description)
                return true;
    }
    return false;
}

// Notifications as "index=value".
struct NotificationLog final : MapperManagerListener {
    void parameterValueChanged(int index, float value) override
    {
        calls.push_back(std::to_string(index) + "=" + number(value));
    }
    Strings calls;
};

// An initialised program model with a table of type Table (constructed from
// the program and the listener).
template <class Table> struct TableFixture {
    TableFixture() { program.initialise(); }
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    NotificationLog notified;
    Table table{program, &notified};
};

struct Word {
    int part, slot, word, raw;
};

inline constexpr float kSkip = std::numeric_limits<float>::quiet_NaN();

template <class Fixture> struct MapperCase {
    // (A constructor rather than member initialisers: g++ 12 fails on the
    // latter in this template.)
    MapperCase(const char* what_, std::function<void(Fixture&)> before_, int slot_, float value_, Strings posted_,
               std::vector<Word> words_ = {}, Strings present_ = {}, Strings absent_ = {}, float readBack_ = kSkip,
               const char* text_ = nullptr, Strings notified_ = {})
        : what(what_),
          before(std::move(before_)),
          slot(slot_),
          value(value_),
          posted(std::move(posted_)),
          words(std::move(words_)),
          present(std::move(present_)),
          absent(std::move(absent_)),
          readBack(readBack_),
          text(text_),
          notified(std::move(notified_))
    {}

    const char* what;
    std::function<void(Fixture&)> before; // not checked
    int slot;
    float value;
    Strings posted;
    std::vector<Word> words;
    Strings present; // full or name-only connection descriptions
    Strings absent;
    float readBack; // the table's read-back after the set (kSkip: none)
    const char* text; // the table's text of the value set (null: none)
    Strings notified;
};

// Sets slots in order through the table (so their values are cached).
template <class Fixture> std::function<void(Fixture&)> setSlots(std::vector<std::pair<int, float>> values)
{
    return [values](Fixture& f) {
        for (const auto& [slot, v] : values)
            f.table.setValue(slot, v);
    };
}

// Runs every case on a fresh fixture.
template <class Fixture> void runCases(const std::vector<MapperCase<Fixture>>& cases)
{
    for (const MapperCase<Fixture>& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.before)
            c.before(f);
        f.kernel.clear();
        f.notified.calls.clear();
        MessageReader reader(f.program);
        f.table.setValue(c.slot, c.value);

        Strings posted;
        for (const KernelMessage& m : f.kernel.posted)
            posted.push_back(reader.read(m));
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(f.notified.calls, c.notified);
        for (const Word& w : c.words) {
            int n = 0;
            const uint16_t* b = f.program.getModuleBlock(w.part, w.slot, &n);
            ASSERT_TRUE(b != nullptr && w.word < n);
            EXPECT_EQ(static_cast<int16_t>(b[w.word]), w.raw) << w.part << "/" << w.slot << "/" << w.word;
        }
        for (const std::string& s : c.present)
            EXPECT_TRUE(hasConnection(f.program, s)) << s;
        for (const std::string& s : c.absent)
            EXPECT_FALSE(hasConnection(f.program, s)) << s;
        if (c.text != nullptr) {
            EXPECT_EQ(f.table.getValueText(c.slot).toStdString(), c.text);
        }
        if (!std::isnan(c.readBack)) {
            EXPECT_FLOAT_EQ(f.table.getValue(c.slot), c.readBack);
        }
    }
}

} // namespace vk::plugin::cases
