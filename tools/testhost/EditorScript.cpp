/*
 * Turns the text of a script into commands and plays them against a plug-in's editor, as a user
 * and a host would. Parsing checks words, counts and number ranges up front; what depends on the
 * running plug-in, such as window sizes or the number of parameters, is checked when a command
 * runs. The script runs on the caller's thread, while optional threads render audio, repeat
 * parameter sets and make state calls, and `after` and `when` commands get a thread apiece. Those
 * threads share the plug-in and the log of marks, so locks guard the marks, the pending sets and
 * the state calls. Input threads must be joined before the editor window goes.
 */
#include "tools/testhost/EditorScript.h"

#include "tools/common/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace vk::host {

namespace {

// Idle time is cut into steps of this size, the last one shorter: 50 ms become 20, 20 and 10.
constexpr int kIdleStepMs = 20;
constexpr int kCycleIdleMs = 60; // after each close and open of `cycles`
constexpr auto kHostSetsPeriod = std::chrono::milliseconds(10);
constexpr double kMaxMs = 600000.0; // ten minutes of script time per command
constexpr double kMaxCoordinate = 100000.0;
// How long a `when` waits for its window, and how often it looks.
constexpr auto kWhenLimit = std::chrono::seconds(120);
constexpr auto kWhenPoll = std::chrono::milliseconds(10);
// A window found for `when` gets its input once its place and size have
// held this long: a toolkit may show a dialog first and place it after
// (the plug-in's dialogs are shown, then moved to (400, 400)), and input
// sent in between lands where the window no longer is.
constexpr auto kWhenSettle = std::chrono::milliseconds(100);
constexpr auto kWhenSettleLimit = std::chrono::seconds(5);

// The window titled `title` once it has been the same window, at the same
// place and of the same size, for kWhenSettle (a toolkit may also replace a
// window it just showed, when it is made always on top); 0 when none is
// shown by then or by kWhenSettleLimit.
unsigned long settledWindowTitled(XInput& input, const std::string& title)
{
    // The comparison takes in the window's id as well as its place and size, so a replacement at
    // the same spot restarts the wait.
    struct Seen {
        unsigned long window = 0;
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Seen&) const = default;
    };
    const auto limit = std::chrono::steady_clock::now() + kWhenSettleLimit;
    Seen last;
    auto heldSince = std::chrono::steady_clock::now();
    for (;;) {
        Seen now;
        now.window = input.findWindowTitled(title, now.width, now.height);
        // A window that goes between the two calls counts as not shown: the whole record is
        // cleared, so no leftover size makes two such looks differ.
        if (now.window != 0 && !input.placement(now.window, now.x, now.y, now.width, now.height))
            now = {};
        // With no window, `now` equals the empty `last`, and the test for a non-zero window below
        // keeps that from passing as settled. A window first seen at 0 ms and moved at 60 ms is
        // returned at about 160 ms.
        if (!(now == last)) {
            last = now;
            heldSince = std::chrono::steady_clock::now();
        } else if (now.window != 0 && std::chrono::steady_clock::now() - heldSince >= kWhenSettle) {
            return now.window;
        }
        // At the limit a window that still moves is returned as it is, so the caller gets its
        // input in rather than an error; 0 is left for a window that is not there.
        if (std::chrono::steady_clock::now() >= limit)
            return now.window;
        std::this_thread::sleep_for(kWhenPoll);
    }
}

// A window that a `when` shoots may not be painted yet when it shows: its
// pixels are written once two looks this far apart find them unchanged.
constexpr auto kSteadyLook = std::chrono::milliseconds(100);

// Prefix of the messages about a script line, and of the marks that `run` writes for its commands.
std::string at(int line)
{
    return "line " + std::to_string(line) + ": ";
}

// The sizes are compared too, since a 2 x 8 and a 4 x 4 image can hold the same row of 16 pixels.
bool samePixels(const ArgbImage& a, const ArgbImage& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The pixels of the window titled `title`, drawn whole (exposeWindow), once
// two looks kSteadyLook apart find them unchanged; empty when `giveUp`
// passed first. Each look finds the window by its title again: a toolkit
// may replace a window it has just shown (to change its style).
ArgbImage steadyCapture(XInput& input, const std::string& title, std::chrono::steady_clock::time_point giveUp)
{
    // Starts empty, so a capture needs a second look to match it. A look that finds no window
    // empties it again, and the two matching looks must then both come after the window's return.
    ArgbImage last;
    unsigned long exposed = 0;
    while (std::chrono::steady_clock::now() < giveUp) {
        int w = 0, h = 0;
        const unsigned long window = input.findWindowTitled(title, w, h);
        // Exposed once per window id. A replacement has a new id and is exposed in its turn,
        // before the pause that gives it time to paint.
        if (window != 0 && window != exposed) {
            input.expose(window);
            exposed = window;
        }
        std::this_thread::sleep_for(kSteadyLook);
        ArgbImage now = window != 0 ? input.capture(window) : ArgbImage{};
        // Without the test for empty pixels, two looks at a missing window would match and end the
        // wait with no picture.
        if (!now.pixels.empty() && samePixels(now, last))
            return now;
        last = std::move(now);
    }
    return {};
}

// For `when TITLE | change X Y`: waits until the pixel at (X, Y) of the
// window titled TITLE differs from its steady look. Empty when it did; else
// why not.
std::string waitForChange(XInput& input, const ScriptCommand& when, std::chrono::steady_clock::time_point giveUp)
{
    // `giveUp` is the deadline of the whole `when`: time spent waiting for the window and for a
    // steady look is taken from the time left for the change.
    const int x = static_cast<int>(when.later->numbers[0]), y = static_cast<int>(when.later->numbers[1]);
    const ArgbImage first = steadyCapture(input, when.name, giveUp);
    const auto holds
        = [x, y](const ArgbImage& image) { return x >= 0 && y >= 0 && x < image.width && y < image.height; };
    if (first.pixels.empty())
        return at(when.line) + "the window \"" + when.name + "\" did not hold still to be looked at";
    // The parser lets negative and very large coordinates through because it does not know the
    // window's size, so they are refused here, before `at` reads the pixel.
    if (!holds(first))
        return at(when.line) + std::to_string(x) + ", " + std::to_string(y) + " lies outside the window \"" + when.name
               + "\"";
    while (std::chrono::steady_clock::now() < giveUp) {
        int w = 0, h = 0;
        const unsigned long window = input.findWindowTitled(when.name, w, h);
        if (window == 0)
            return at(when.line) + "the window \"" + when.name + "\" went before its pixel changed";
        const ArgbImage now = input.capture(window);
        // The bounds are tested again for this capture: the window may have shrunk since the first
        // look, or the capture may be empty, and such a look counts as no change.
        if (holds(now) && now.at(x, y) != first.at(x, y))
            return {};
        std::this_thread::sleep_for(kWhenPoll);
    }
    return at(when.line) + "the pixel at " + std::to_string(x) + ", " + std::to_string(y) + " of \"" + when.name
           + "\" did not change";
}

// Takes the whole token or nothing: "12x" stops before its end and is refused, as are an empty
// token and a value outside the closed range low to high. The number is handed on as a double,
// since a command keeps its numbers in one list.
bool parseInteger(const std::string& token, double low, double high, double& out)
{
    if (token.empty() || token.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != 0 || errno != 0 || v < low || v > high)
        return false;
    out = static_cast<double>(v);
    return true;
}

// `strtod` also reads words such as "inf" and "nan", and a NaN would pass both range comparisons,
// so the value must be finite as well.
bool parseReal(const std::string& token, double low, double high, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (token.empty() || end == token.c_str() || *end != 0 || !std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Shot and render names become file names in the shots folder: one plain
// path component.
bool isFileName(const std::string& name)
{
    // Refusing a leading dot rules out "." and "..", and the characters allowed below have no
    // slash, so the name stays inside the folder it is joined to.
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == '.';
    });
}

// One row of the command table. `word` is what a script line starts with, `usage` is quoted in the
// error when the arguments do not fit, and `input` also decides what may follow `when`, next to a
// shot and a change.
struct Syntax {
    const char* word;
    ScriptCommand::Kind kind;
    const char* usage;
    bool input; // may follow `after`
};

// A new command needs a row here, a case in `parseCommand` and one in `EditorSession::run`;
// without the case in `parseCommand` its lines end in the usage error.
const Syntax kSyntax[] = {
    {"idle", ScriptCommand::Idle, "idle MS", false},
    {"move", ScriptCommand::Move, "move X Y", true},
    {"press", ScriptCommand::Press, "press X Y", true},
    {"release", ScriptCommand::Release, "release X Y", true},
    {"click", ScriptCommand::Click, "click X Y [shift | right]", true},
    {"drag", ScriptCommand::Drag, "drag X0 Y0 X1 Y1 STEPS", true},
    {"key", ScriptCommand::Key, "key NAME [shift]", true},
    {"set", ScriptCommand::Set, "set INDEX VALUE", false},
    {"render", ScriptCommand::Render, "render NAME SECONDS", false},
    {"shot", ScriptCommand::Shot, "shot NAME", false},
    {"close", ScriptCommand::Close, "close", false},
    {"open", ScriptCommand::Open, "open", false},
    {"cycles", ScriptCommand::Cycles, "cycles N", false},
    {"after", ScriptCommand::After, "after MS COMMAND", false},
    {"window", ScriptCommand::Window, "window TITLE", false},
    {"host", ScriptCommand::Host, "host", false},
    {"redraw", ScriptCommand::Redraw, "redraw", false},
    {"gone-drag", ScriptCommand::GoneDrag, "gone-drag", false},
    {"when", ScriptCommand::When, "when TITLE | COMMAND", false},
    {"restore", ScriptCommand::Restore, "restore N", false},
    {"program", ScriptCommand::Program, "program N", false},
    {"change", ScriptCommand::Change, "when TITLE | change X Y", false},
};

// Parses tokens[first...] as one command.
bool parseCommand(const std::vector<std::string>& tokens, size_t first, int line, ScriptCommand& c, std::string& error)
{
    // The caller sees to it that tokens[first] exists. `after` and `when` call this function again
    // for the command they carry: in "after 500 click 10 20" the outer call starts at token 0 and
    // the inner one at token 2.
    const Syntax* syntax = nullptr;
    for (const Syntax& s : kSyntax)
        if (tokens[first] == s.word)
            syntax = &s;
    if (syntax == nullptr) {
        error = at(line) + "unknown command \"" + tokens[first] + "\"";
        return false;
    }
    c.kind = syntax->kind;
    c.line = line;
    std::vector<std::string> args(tokens.begin() + static_cast<long>(first) + 1, tokens.end());
    // Returns false, so that a case can set the message and leave in one statement.
    const auto usage = [&] {
        error = at(line) + "expected \"" + syntax->usage + "\"";
        return false;
    };
    // Accepted numbers are appended in the order of the arguments, and `run` and `send` rely on
    // their places: for `drag`, 0 to 3 are the two points and 4 is the number of steps.
    const auto number = [&](const std::string& token, bool integer, double low, double high) {
        double v = 0.0;
        if (!(integer ? parseInteger(token, low, high, v) : parseReal(token, low, high, v))) {
            error = at(line) + "\"" + token + "\" is not a number from " + std::to_string(static_cast<long long>(low))
                    + " to " + std::to_string(static_cast<long long>(high));
            return false;
        }
        c.numbers.push_back(v);
        return true;
    };
    // A trailing "shift" (or a click's "right") where the command allows it.
    if ((c.kind == ScriptCommand::Click || c.kind == ScriptCommand::Key) && !args.empty() && args.back() == "shift"
        && args.size() == (c.kind == ScriptCommand::Click ? 3u : 2u)) {
        // The exact count keeps the word a modifier: in "key shift" it is the single argument and
        // stays the key's name, while "key Tab shift" has two and loses the last. "click 10 20
        // right shift" has four arguments, fits neither branch and ends in the usage error.
        c.shift = true;
        args.pop_back();
    } else if (c.kind == ScriptCommand::Click && args.size() == 3 && args.back() == "right") {
        // Button 3 is the right button in X's usual numbering.
        c.button = 3;
        args.pop_back();
    }
    switch (c.kind) {
    case ScriptCommand::Idle:
        return args.size() == 1 ? number(args[0], true, 0, kMaxMs) : usage();
    case ScriptCommand::Move:
    case ScriptCommand::Press:
    case ScriptCommand::Release:
    case ScriptCommand::Click:
    case ScriptCommand::Change:
    case ScriptCommand::Drag: {
        const size_t coordinates = c.kind == ScriptCommand::Drag ? 4 : 2;
        if (args.size() != coordinates + (c.kind == ScriptCommand::Drag ? 1 : 0))
            return usage();
        for (size_t i = 0; i < coordinates; ++i)
            if (!number(args[i], true, -kMaxCoordinate, kMaxCoordinate))
                return false;
        // At least one step, because `send` divides by this number.
        return c.kind != ScriptCommand::Drag || number(args[4], true, 1, 1000);
    }
    case ScriptCommand::Key:
        if (args.size() != 1)
            return usage();
        if (!isKeyName(args[0])) {
            error = at(line) + "\"" + args[0] + "\" is not an X key name";
            return false;
        }
        c.name = args[0];
        return true;
    case ScriptCommand::Set:
        // The upper bound for the index is a coarse one; `run` compares it with the plug-in's own
        // number of parameters.
        return args.size() == 2 ? number(args[0], true, 0, 1000000) && number(args[1], false, 0.0, 1.0) : usage();
    case ScriptCommand::Render:
    case ScriptCommand::Shot:
        if (args.size() != (c.kind == ScriptCommand::Render ? 2u : 1u))
            return usage();
        if (!isFileName(args[0])) {
            error = at(line) + "\"" + args[0] + "\" is not a plain file name (letters, digits, '_', '-', '.')";
            return false;
        }
        c.name = args[0];
        if (c.kind == ScriptCommand::Render) {
            if (!number(args[1], false, 0.0, kMaxMs / 1000.0))
                return false;
            // The range check above includes 0, so a render of no length is turned down
            // separately.
            if (!(c.numbers[0] > 0.0))
                return usage();
        }
        return true;
    case ScriptCommand::Close:
    case ScriptCommand::Open:
    case ScriptCommand::Host:
    case ScriptCommand::Redraw:
    case ScriptCommand::GoneDrag:
        return args.empty() ? true : usage();
    case ScriptCommand::Cycles:
    case ScriptCommand::Restore:
        return args.size() == 1 ? number(args[0], true, 1, 1000) : usage();
    case ScriptCommand::Program:
        return args.size() == 1 ? number(args[0], true, 0, 1000) : usage();
    case ScriptCommand::Window:
        if (args.empty())
            return usage();
        // The line was split at white space, so the title is put together again with single
        // spaces, whatever spacing the script had.
        for (const std::string& w : args)
            c.name += (c.name.empty() ? "" : " ") + w;
        return c.name.size() <= 200 ? true : usage();
    case ScriptCommand::After:
    case ScriptCommand::When: {
        // After: the delay; When: the title, then "|".
        size_t skip = 1;
        if (c.kind == ScriptCommand::After) {
            // An empty `error` means that the arguments were too few, while `number` has already
            // written its own message. This depends on `error` being cleared before the line is
            // parsed.
            if (args.size() < 2 || !number(args[0], true, 0, kMaxMs))
                return error.empty() ? usage() : false;
        } else {
            // The bar must stand as a word of its own, with at least one word on either side; the
            // first one ends the title.
            const auto bar = std::find(args.begin(), args.end(), "|");
            if (bar == args.begin() || bar == args.end() || bar + 1 == args.end())
                return usage();
            for (auto w = args.begin(); w != bar; ++w)
                c.name += (c.name.empty() ? "" : " ") + *w;
            if (c.name.size() > 200)
                return usage();
            // For "when Save As | click 10 20" the bar is argument 2, so skip is 3 and the inner
            // command starts at token 4, after the word `when`, two title words and the bar.
            skip = static_cast<size_t>(bar - args.begin()) + 1;
        }
        auto later = std::make_shared<ScriptCommand>();
        if (!parseCommand(tokens, first + 1 + skip, line, *later, error))
            return false;
        // The inner command has been parsed by now, so a nested `after` or `when` gets this far;
        // its row is not marked as input and it is refused below.
        bool input = false;
        for (const Syntax& s : kSyntax)
            input = input || (s.kind == later->kind && s.input);
        if (c.kind == ScriptCommand::When && !input && later->kind != ScriptCommand::Shot
            && later->kind != ScriptCommand::Change) {
            error = at(line)
                    + "when sends input only, takes a shot or waits for a change (move, press, release, click, drag, "
                      "key; shot; change)";
            return false;
        }
        if (c.kind == ScriptCommand::After && !input) {
            error = at(line) + "after sends input only (move, press, release, click, drag, key)";
            return false;
        }
        c.later = std::move(later);
        return true;
    }
    }
    return usage();
}

} // namespace

// Parses one command per line and stops at the first line it cannot take, with `error` set and the
// commands before it left in the list. Blank lines and lines whose first word starts with '#' are
// skipped but still counted, so the numbers in messages match the file. A '#' further along a line
// is an ordinary argument.
bool parseEditorScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error)
{
    commands.clear();
    std::istringstream in(text);
    std::string lineText;
    int line = 0;
    while (std::getline(in, lineText)) {
        ++line;
        std::istringstream words(lineText);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;)
            tokens.push_back(w);
        if (tokens.empty() || tokens[0][0] == '#')
            continue;
        ScriptCommand c;
        error.clear();
        if (!parseCommand(tokens, 0, line, c, error))
            return false;
        // The table lists `change` so that `when` can parse it; as a command of its own it has no
        // window title to watch and is refused.
        if (c.kind == ScriptCommand::Change) {
            error = at(line) + "change only follows \"when TITLE |\"";
            return false;
        }
        for (const std::string& w : tokens)
            c.text += (c.text.empty() ? "" : " ") + w;
        commands.push_back(std::move(c));
    }
    return true;
}

// ---------------------------------------------------------------------------

EditorSession::EditorSession(Plugin& plugin, Options options)
    : plugin_(plugin),
      options_(std::move(options)),
      player_(plugin, options_.midi),
      lastIdle_(std::chrono::steady_clock::now())
{
    // The threads start in the constructor's body, when the members they use have been built.
    if (options_.audioThread)
        audio_ = std::thread([this] { renderOnItsOwn(); });
    if (options_.hostSetsThread)
        sets_ = std::thread([this] { makeHostSets(); });
    if (options_.stateThread)
        states_ = std::thread([this] { makeStateCalls(); });
}

EditorSession::~EditorSession()
{
    // The threads of `after` use this session, and a `std::thread` destroyed unjoined ends the
    // process, so they are waited for before anything is taken down. The editor goes next, while
    // the other threads may still be calling the plug-in; those stop last.
    waitForLaterInput();
    window_.reset();
    stopThreads();
}

// May be called twice, by `finish` and again by the destructor: after the first join the thread is
// no longer joinable. The wait can last a whole round and its pause.
void EditorSession::stopStateCalls()
{
    stopStates_ = true;
    if (states_.joinable())
        states_.join();
}

void EditorSession::stopThreads()
{
    stopStateCalls();
    {
        // The flag is set under the lock so that it cannot slip in between a waiter's test of its
        // condition and its going to sleep, where the notification would be missed.
        std::lock_guard<std::mutex> lock(setsLock_);
        stopSets_ = true;
    }
    setsChanged_.notify_all();
    if (sets_.joinable())
        sets_.join();
    stopAudio_ = true;
    if (audio_.joinable())
        audio_.join();
}

// With the audio on its own thread the player belongs to that thread, so the count it publishes
// after rendering is read instead of the player's position.
int64_t EditorSession::framesRendered() const
{
    return options_.audioThread ? audioFrames_.load() : player_.position();
}

void EditorSession::mark(std::string text)
{
    if (options_.audioThread)
        text += " @ audio frame " + std::to_string(audioFrames_.load());
    std::lock_guard<std::mutex> lock(marksLock_);
    // (The call count under the marks' lock: marks from two threads keep
    // the order of their counts.)
    marks_.push_back({plugin_.hostCallCount(), std::move(text)});
}

// Hands out a copy made under the lock, since other threads may add marks while the caller reads.
std::vector<EditorSession::Mark> EditorSession::marks() const
{
    std::lock_guard<std::mutex> lock(marksLock_);
    return marks_;
}

void EditorSession::renderOnItsOwn()
{
    // The frames that the clock says are due, in the plug-in's blocks, then
    // a pause of half a block.
    const double rate = plugin_.sampleRate();
    const auto start = std::chrono::steady_clock::now();
    // Half a block in microseconds: 512 frames at 48000 Hz give 512 * 500000 / 48000, about 5333.
    const auto pause = std::chrono::microseconds(std::llround(plugin_.blockSize() * 500000.0 / rate));
    while (!stopAudio_) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The target is counted from the start, not from the last round, so a late wake-up is
        // caught up: after 1.5 s at 48000 Hz it is frame 72000, however long the pauses were.
        player_.renderTo(std::llround(elapsed.count() * rate));
        audioFrames_ = player_.position();
        std::this_thread::sleep_for(pause);
    }
}

// Repeats the last value asked for each parameter, about every 10 ms and at once when a new one
// comes. The values and the request count are copied together under the lock, and the plug-in is
// called without it, so a slow call does not keep the script from filing its request.
void EditorSession::makeHostSets()
{
    std::unique_lock<std::mutex> lock(setsLock_);
    while (!stopSets_) {
        const std::map<int, float> values = setValues_;
        const uint64_t asked = setsAsked_;
        lock.unlock();
        for (const auto& [index, value] : values)
            plugin_.setParameter(index, value);
        lock.lock();
        // Records the count copied with the values, not the current one. If request 4 arrives
        // while the values of request 3 are being set, 3 is recorded, the wait below ends at once
        // and the next round carries 4.
        setsMade_ = asked;
        setsChanged_.notify_all();
        setsChanged_.wait_for(lock, kHostSetsPeriod, [&] { return stopSets_ || setsAsked_ != asked; });
    }
}

// Plays a host that keeps saving and restoring state while the editor is in use. Given states are
// restored in turn, so three of them go 0, 1, 2, 0; with none given, the state just read is put
// back.
void EditorSession::makeStateCalls()
{
    namespace op = vst::op;
    const int programs = plugin_.effect().numPrograms;
    size_t restore = 0;
    int program = 0;
    long rounds = 0;
    while (!stopStates_) {
        {
            // Held for the whole round, so a `restore` or `program` command, or the check made on
            // closing, falls between two rounds and not between a save and its restore.
            std::lock_guard<std::mutex> lock(stateCalls_);
            const std::vector<uint8_t> saved = plugin_.getChunk();
            if (!options_.restores.empty())
                plugin_.setChunk(options_.restores[restore++ % options_.restores.size()]);
            else if (!saved.empty())
                plugin_.setChunk(saved);
            if (programs > 0) {
                // Steps on before selecting, so with four programs the first round selects 1 and
                // the fourth comes back to 0.
                program = (program + 1) % programs;
                plugin_.dispatch(op::kSetProgram, 0, program);
                plugin_.rereadShownValues();
            }
            plugin_.getString(op::kGetProgramName);
        }
        ++rounds;
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.statePauseMs));
    }
    mark("state thread: " + std::to_string(rounds) + " rounds");
}

// Files the value and waits until the parameter thread has passed it to the plug-in, so a `set`
// has happened when the script goes on, as it has without that thread. The value stays in the map
// and is repeated from then on.
void EditorSession::setOnTheParameterThread(int index, float value)
{
    std::unique_lock<std::mutex> lock(setsLock_);
    setValues_[index] = value;
    const uint64_t asked = ++setsAsked_;
    setsChanged_.notify_all();
    // The stop flag is part of the condition because a parameter thread that has ended will not
    // raise `setsMade_` any more.
    setsChanged_.wait(lock, [&] { return stopSets_ || setsMade_ >= asked; });
}

EditorSession::Status EditorSession::open(std::string& error)
{
    mark("editor opening");
    window_ = EditorWindow::open(plugin_);
    if (window_ == nullptr) {
        error = "the plug-in's editor could not be opened";
        return Failed;
    }
    // `idle` sleeps until a step after this moment. Without the reset, the time spent opening
    // would count as idle time and the first step might not sleep at all.
    lastIdle_ = std::chrono::steady_clock::now();
    return Ok;
}

// Waits for the input still due, then reports the first error its threads left and clears it, so
// that one failure is not reported twice.
EditorSession::Status EditorSession::finishLaterInput(std::string& error)
{
    waitForLaterInput();
    std::lock_guard<std::mutex> guard(*laterErrorLock_);
    if (laterError_->empty())
        return Ok;
    error = *laterError_;
    laterError_->clear();
    return Failed;
}

// Needs an open window; the callers check for one. Input still due is waited for first, since its
// target may go with the editor. If that input failed, the editor is closed all the same, but
// `onClose` is not called.
EditorSession::Status EditorSession::close(std::string& error)
{
    const Status later = finishLaterInput(error);
    window_->handleEvents(); // those that came meanwhile
    if (const int reparents = window_->reparents(); reparents > 0)
        mark("the plug-in reparented a window into the host's window " + std::to_string(reparents) + " times");
    window_.reset();
    if (later != Ok)
        return later;
    // Keeps the state thread out while `onClose` runs, so that the state does not change under it.
    std::lock_guard<std::mutex> lock(stateCalls_);
    if (options_.onClose && !options_.onClose(error))
        return Failed;
    return Ok;
}

// An error of late input returns before the window is closed and the state thread stopped; the
// destructor then does both.
EditorSession::Status EditorSession::finish(std::string& error)
{
    if (const Status later = finishLaterInput(error); later != Ok)
        return later;
    Status status = Ok;
    if (window_ != nullptr) {
        mark("editor closing at the end of the script");
        status = close(error);
    }
    stopStateCalls(); // its count of rounds goes into the log
    return status;
}

// Waits out delays in full: an `after 5000` just started holds this up for five seconds. Clearing
// `lastWhen_` lets the next `when` start without a predecessor.
void EditorSession::waitForLaterInput()
{
    for (std::thread& t : later_)
        t.join();
    later_.clear();
    lastWhen_ = {};
}

void EditorSession::idle(int ms, StereoRender* capture)
{
    const double rate = plugin_.sampleRate();
    while (ms > 0) {
        const int step = std::min(kIdleStepMs, ms);
        ms -= step;
        // The step is measured from the end of the last one, so time the plug-in or other commands
        // took since then is part of it. An overrun is not made up for in later steps.
        std::this_thread::sleep_until(lastIdle_ + std::chrono::milliseconds(step));
        lastIdle_ = std::chrono::steady_clock::now();
        // Audio follows this count of nominal milliseconds, not the clock, so the same script
        // renders the same number of frames on a slow machine: the first 20 ms at 48000 Hz end at
        // frame 960. Rounding the total instead of each step keeps fractions from adding up.
        scriptMs_ += step;
        if (!options_.audioThread && options_.audio)
            player_.renderTo(std::llround(static_cast<double>(scriptMs_) * rate / 1000.0), capture);
        if (window_ != nullptr)
            window_->idle();
    }
}

// Lets the editor handle what was just sent without using script time, so no audio is rendered for
// it.
void EditorSession::settle()
{
    if (window_ != nullptr)
        window_->idle();
}

bool EditorSession::inside(int x, int y) const
{
    // The right and lower edges lie outside: in an 800 x 600 window the last point is (799, 599).
    return window_ != nullptr && x >= 0 && y >= 0 && x < targetWidth() && y < targetHeight();
}

// Used from the script's thread with an `afterEach` that lets the editor react between events, and
// from the threads of `after` and `when` with an empty one, since they leave the editor window to
// the script's thread.
void EditorSession::send(XInput& input, unsigned long window, const ScriptCommand& c,
                         const std::function<void()>& afterEach)
{
    const auto n = [&c](size_t i) { return static_cast<int>(c.numbers[i]); };
    const auto step = [&afterEach] {
        if (afterEach)
            afterEach();
    };
    switch (c.kind) {
    case ScriptCommand::Move:
    case ScriptCommand::Press:
    case ScriptCommand::Release:
        // Press and release move the pointer first as well, because the button event itself
        // carries no position.
        input.move(window, n(0), n(1));
        step();
        if (c.kind != ScriptCommand::Move) {
            input.button(c.kind == ScriptCommand::Press);
            step();
        }
        break;
    case ScriptCommand::Click:
        input.move(window, n(0), n(1));
        step();
        if (c.shift)
            input.shift(true);
        input.button(true, c.button);
        // A right click's release goes with its press, as a user's quick
        // click: the plug-in may open a menu on the press and hold the
        // script there, and a user's release reaches that menu. It happens
        // 10 pixels above and left of the press: a menu opens below and
        // right of the pointer, so a release it sees late (a busy machine)
        // cannot choose its first item.
        if (c.button == 1)
            step();
        else
            input.move(window, n(0) - 10, n(1) - 10);
        input.button(false, c.button);
        step();
        if (c.shift) {
            input.shift(false);
            step();
        }
        break;
    case ScriptCommand::Drag: {
        input.move(window, n(0), n(1));
        step();
        input.button(true);
        step();
        const int steps = n(4);
        for (int i = 1; i <= steps; ++i) {
            // Points are computed from the start, not from the point before, so rounding does not
            // add up, and the last one, with t = 1, is the end point. From x = 0 to 10 in 4 steps
            // the pointer goes to 3, 5, 8 and 10.
            const double t = static_cast<double>(i) / steps;
            input.move(window, static_cast<int>(std::lround(n(0) + t * (n(2) - n(0)))),
                       static_cast<int>(std::lround(n(1) + t * (n(3) - n(1)))));
            step();
        }
        input.button(false);
        step();
        break;
    }
    case ScriptCommand::Key:
        input.key(c.name, c.shift);
        step();
        break;
    default:
        break;
    }
}

EditorSession::Status EditorSession::run(const ScriptCommand& c, std::string& error)
{
    // Logged before the command runs, so the host calls it causes come after its mark.
    mark(at(c.line) + c.text);
    const auto fail = [&](const std::string& message) {
        error = at(c.line) + message;
        return ScriptError;
    };
    const auto needWindow = [&] { return window_ != nullptr; };
    // Coordinates of an input command, checked against the window as it is now.
    const auto checkInside = [&](const ScriptCommand& input) {
        // A key has no coordinates to check. For a drag the two ends are enough: the points
        // between them lie on a straight line inside the same rectangle.
        const size_t coordinates = input.kind == ScriptCommand::Drag ? 4 : input.kind == ScriptCommand::Key ? 0 : 2;
        for (size_t i = 0; i < coordinates; i += 2) {
            const int x = static_cast<int>(input.numbers[i]), y = static_cast<int>(input.numbers[i + 1]);
            if (!inside(x, y)) {
                error = at(c.line) + std::to_string(x) + ", " + std::to_string(y) + " lies outside the "
                        + std::to_string(targetWidth()) + " x " + std::to_string(targetHeight()) + " window";
                return false;
            }
        }
        return true;
    };

    switch (c.kind) {
    case ScriptCommand::Idle:
        idle(static_cast<int>(c.numbers[0]), nullptr);
        return Ok;
    case ScriptCommand::Move:
    case ScriptCommand::Press:
    case ScriptCommand::Release:
    case ScriptCommand::Click:
    case ScriptCommand::Drag:
    case ScriptCommand::Key:
        if (!needWindow())
            return fail("no editor window is open");
        if (!input_.ready())
            return fail("no X display with the XTest extension");
        if (!checkInside(c))
            return ScriptError;
        // The key is pressed here and not through `send`, which drops the result that tells
        // whether the keyboard has the key.
        if (c.kind == ScriptCommand::Key && !input_.key(c.name, c.shift))
            return fail("the keyboard has no key \"" + c.name + "\"");
        if (c.kind != ScriptCommand::Key)
            send(input_, targetId(), c, [this] { settle(); });
        else
            settle();
        return Ok;
    case ScriptCommand::Set: {
        const int index = static_cast<int>(c.numbers[0]);
        if (index >= plugin_.effect().numParams)
            return fail("the plug-in has " + std::to_string(plugin_.effect().numParams) + " parameters");
        if (options_.hostSetsThread)
            setOnTheParameterThread(index, static_cast<float>(c.numbers[1]));
        else
            plugin_.setParameter(index, static_cast<float>(c.numbers[1]));
        return Ok;
    }
    case ScriptCommand::Render: {
        if (options_.audioThread)
            return fail("render takes the audio of the script's idle time: not with the audio on its own thread");
        if (!options_.audio)
            return fail("render needs audio: not without it");
        StereoRender audio;
        // The seconds become idle time, during which the player also fills `audio`: 0.25 s are 250
        // ms, twelve steps of 20 and one of 10.
        idle(static_cast<int>(std::lround(c.numbers[0] * 1000.0)), &audio);
        const std::string path = options_.shotsFolder + "/" + c.name + ".wav";
        if (!vk::tools::writeWavFloat(path, audio.interleaved(), 2, static_cast<int>(plugin_.sampleRate()))) {
            error = at(c.line) + "could not write " + path;
            return Failed;
        }
        return Ok;
    }
    case ScriptCommand::Shot: {
        if (!needWindow())
            return fail("no editor window is open");
        const std::string path = options_.shotsFolder + "/" + c.name + ".png";
        if (!writePng(path, window_->capture(targetId()))) {
            error = at(c.line) + "could not write " + path;
            return Failed;
        }
        return Ok;
    }
    case ScriptCommand::Window: {
        if (!needWindow())
            return fail("no editor window is open");
        // Gives the editor a turn first, so that a window it is about to show can be found.
        settle();
        int w = 0, h = 0;
        const unsigned long found = window_->findWindowTitled(c.name, w, h);
        if (found == 0)
            return fail("no window titled \"" + c.name + "\" is shown");
        target_ = found;
        targetWidth_ = w;
        targetHeight_ = h;
        return Ok;
    }
    case ScriptCommand::Host:
        target_ = 0;
        return Ok;
    case ScriptCommand::Redraw:
        if (!needWindow())
            return fail("no editor window is open");
        window_->expose(targetId());
        settle();
        return Ok;
    case ScriptCommand::GoneDrag:
        if (!needWindow())
            return fail("no editor window is open");
        window_->offerDragFromGoneWindow(targetId());
        settle();
        return Ok;
    case ScriptCommand::Restore: {
        const auto n = static_cast<size_t>(c.numbers[0]);
        // States are numbered from 1, and the parser refuses 0, so n - 1 below does not wrap
        // around.
        if (n > options_.restores.size())
            return fail("restore " + std::to_string(n) + ": " + std::to_string(options_.restores.size())
                        + " states given (--restore FILE)");
        std::lock_guard<std::mutex> lock(stateCalls_);
        plugin_.setChunk(options_.restores[n - 1]);
        return Ok;
    }
    case ScriptCommand::Program: {
        std::lock_guard<std::mutex> lock(stateCalls_);
        plugin_.dispatch(vst::op::kSetProgram, 0, static_cast<intptr_t>(c.numbers[0]));
        return Ok;
    }
    case ScriptCommand::Close:
        if (!needWindow())
            return fail("no editor window is open");
        // A window picked with `window` may go with the editor, so the choice is dropped before
        // closing.
        target_ = 0;
        return close(error);
    case ScriptCommand::Open:
        if (needWindow())
            return fail("the editor window is open already");
        return open(error);
    case ScriptCommand::Cycles:
        if (!needWindow())
            return fail("no editor window is open");
        target_ = 0;
        // Each round adds two idle stretches of 60 ms, so 100 rounds take at least 12 s of script
        // time. A failure stops the rounds and keeps its status, with the round, counted from 1,
        // put before the message.
        for (int round = 0; round < static_cast<int>(c.numbers[0]); ++round) {
            Status status = close(error);
            if (status == Ok) {
                idle(kCycleIdleMs, nullptr);
                status = open(error);
            }
            if (status != Ok) {
                error = at(c.line) + "round " + std::to_string(round + 1) + ": " + error;
                return status;
            }
            idle(kCycleIdleMs, nullptr);
        }
        return Ok;
    case ScriptCommand::After: {
        if (!needWindow())
            return fail("no editor window is open");
        if (!checkInside(*c.later))
            return ScriptError;
        // The target is fixed now: a `window` or `host` command that runs during the delay does
        // not redirect the input.
        const unsigned long window = targetId();
        const auto delay = std::chrono::milliseconds(static_cast<int64_t>(c.numbers[0]));
        std::shared_ptr<ScriptCommand> input = c.later;
        const std::string sent = "input of line " + std::to_string(c.line) + " sent";
        later_.emplace_back([this, window, delay, input, sent] {
            std::this_thread::sleep_for(delay);
            XInput own; // a connection of this thread's own
            if (own.ready())
                send(own, window, *input, {});
            mark(sent);
        });
        return Ok;
    }
    case ScriptCommand::Change:
        return fail("change only follows \"when TITLE |\"");
    case ScriptCommand::When: {
        if (!needWindow())
            return fail("no editor window is open");
        auto turn = std::make_shared<std::promise<void>>();
        // Chains the `when` commands: each takes the future of the one before and leaves its own
        // for the next, so they act in script order although they run on separate threads. The
        // first has no valid future and does not wait.
        const std::shared_future<void> previous = std::exchange(lastWhen_, turn->get_future().share());
        const std::string shotPath = options_.shotsFolder + "/" + c.later->name + ".png";
        later_.emplace_back([previous, turn, c, shotPath, error = laterError_, lock = laterErrorLock_] {
            if (previous.valid())
                previous.wait();
            XInput own; // a connection of this thread's own
            // Taken after the wait for the previous `when`, so time spent queueing does not count
            // against this one's two minutes.
            const auto giveUp = std::chrono::steady_clock::now() + kWhenLimit;
            unsigned long window = 0;
            int w = 0, h = 0;
            // Without an X connection the loop ends at once with window 0, and the `when` fails as
            // if its window had not been shown.
            while (own.ready() && (window = own.findWindowTitled(c.name, w, h)) == 0
                   && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(kWhenPoll);
            if (window != 0)
                window = settledWindowTitled(own, c.name);
            std::string failure;
            if (window == 0)
                failure = at(c.line) + "no window titled \"" + c.name + "\" was shown";
            else if (c.later->kind == ScriptCommand::Change)
                failure = waitForChange(own, c, giveUp);
            else if (c.later->kind != ScriptCommand::Shot)
                send(own, window, *c.later, {});
            else if (!writePng(shotPath, steadyCapture(own, c.name, giveUp)))
                failure = at(c.line) + "could not shoot \"" + c.name + "\" into " + shotPath;
            // The first failure is kept, as later ones often follow from it; `finishLaterInput`
            // hands it to the script.
            if (!failure.empty()) {
                std::lock_guard<std::mutex> guard(*lock);
                if (error->empty())
                    *error = failure;
            }
            // Reached after a failure too, so the `when` commands queued behind this one still get
            // their turn.
            turn->set_value();
        });
        return Ok;
    }
    }
    return fail("unknown command");
}

// Stops at the first command that does not succeed and leaves the editor as it is; closing it is
// up to `finish` or the destructor.
EditorSession::Status EditorSession::runAll(const std::vector<ScriptCommand>& commands, std::string& error)
{
    for (const ScriptCommand& c : commands) {
        const Status status = run(c, error);
        if (status != Ok)
            return status;
    }
    return Ok;
}

} // namespace vk::host
