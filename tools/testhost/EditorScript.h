#pragma once
// The test host's editor mode: a script drives the plug-in's editor in a real
// X11 window as a user and a host would. Input goes through XTest, the host
// idles the editor every 20 ms and renders the audio of that time before each
// idle call, screenshots and renders land in a folder, and the plug-in's
// calls to the host are kept for a log.
//
// As a quieter host (Options): no audio at all, so nothing the plug-in
// shows from its sound engine (meters, LEDs, traces) depends on the moment
// of a screenshot.
//
// As a busier host (Options): the audio on a thread of its own, paced by the
// clock (it goes on while a modal dialog holds the script's thread inside an
// idle call; `render` is refused then, and each step's mark in the log
// carries the frames rendered so far), the host's parameter sets on a
// third thread (each `set` is handed to it, which makes it before the script
// goes on and then repeats every set value every 10 ms, as a host playing
// automation does), and the host's state and program calls on a fourth, as
// a host whose own window saves and loads presets while the editor runs:
// round after round until the session ends, effGetChunk, effSetChunk (the
// next of the given states in turn, or else the chunk just saved),
// effSetProgram (the next program, when the plug-in has any) and
// effGetProgramName, with a pause between rounds (20 ms unless the options
// say otherwise). The host's own state calls (the state written at each
// close) never overlap that thread's rounds, as one host's saving and loading
// would not.
//
// Commands, one a line (blank lines and lines starting with '#' are skipped;
// coordinates are the host window's):
//   idle MS                  idle calls every 20 ms for MS milliseconds
//   move X Y | press X Y | release X Y | click X Y [shift | right]
//                            (a right click is released at X - 10, Y - 10)
//   drag X0 Y0 X1 Y1 STEPS   press, STEPS moves to (X1, Y1), release
//   key NAME [shift]         an X key name: Escape, Return, a...
//   set INDEX VALUE          the host's setParameter
//   restore N                the host's effSetChunk with the Nth of the
//                            given states (Options::restores, from 1), on
//                            the script's thread, as a host reopening a
//                            song in the running instance
//   program N                the host's effSetProgram N on the script's
//                            thread, as a host's own preset menu
//   render NAME SECONDS      idles that long and writes that span's audio as NAME.wav
//   shot NAME                the window's pixels as NAME.png
//   close | open             closes or reopens the editor and its window
//   cycles N                 N rounds of close, 60 ms idle, open, 60 ms idle
//   after MS COMMAND         sends an input command (move ... key) MS
//                            milliseconds later from a thread of its own
//   window TITLE             the following input and shots go to the plug-in's
//                            own top-level window with this title (its
//                            coordinates), found on the display
//   host                     they go to the host's window again
//   redraw                   exposes the window that input and shots go to
//                            and every window inside it: the plug-in draws
//                            it whole again in the next idle calls, as after
//                            it was covered (a window kept up to date by
//                            repainting only what changed can hold pixels
//                            that depend on the order of those repaints)
//   when TITLE | COMMAND     sends an input command (move ... key) from a
//                            thread of its own once a window with this
//                            title is shown and its place and size have
//                            held for 100 ms, at that window's coordinates;
//                            `when` lines take turns in script order (each
//                            starts watching once the one before has sent),
//                            so input reaches a modal window that the
//                            plug-in shows while the script is held inside
//                            it. Waiting longer than 120 s fails the script.
//                            `when TITLE | shot NAME` has that window drawn
//                            whole (as `redraw`) and writes its pixels as
//                            NAME.png once two looks 100 ms apart find them
//                            unchanged (a window just shown may not be
//                            painted yet). `when TITLE | change X Y` looks
//                            at that window the same way, then waits until
//                            its pixel at (X, Y) is another (a progress bar
//                            passing that point); the next `when` then
//                            takes its turn. A window that goes first fails
//                            the script.
#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/VstHost.h"
#include "tools/testhost/XInput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vk::host {

struct ScriptCommand {
    enum Kind {
        Idle,
        Move,
        Press,
        Release,
        Click,
        Drag,
        Key,
        Set,
        Render,
        Shot,
        Close,
        Open,
        Cycles,
        After,
        Window,
        Host,
        Redraw,
        GoneDrag,
        When,
        Restore,
        Program,
        Change // only after `when TITLE |`
    };
    Kind kind = Idle;
    int line = 0;
    std::vector<double> numbers; // in the order the command takes them
    std::string name; // key, shot or render name; a window's title
    bool shift = false;
    unsigned int button = 1; // the mouse button of a click (3: right)
    std::shared_ptr<ScriptCommand> later; // After, When: the input command it sends
    std::string text; // the line as written
};

// Parses a whole script. On the first bad line (unknown command, missing,
// extra or non-numeric argument, a number out of range, an unknown key or an
// unusable file name) false, with "line N: ..." in `error`.
bool parseEditorScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

class EditorSession {
public:
    // Run outcomes: as the process exits with them.
    enum Status { Ok = 0, Failed = 1, ScriptError = 2 };

    struct Options {
        std::string shotsFolder = ".";
        std::vector<TimedMessage> midi; // timed from the editor's opening
        // Called each time the editor window has closed (--state-out,
        // --params-out); false when that failed.
        std::function<bool(std::string& error)> onClose;
        bool audio = true; // false: no audio at all, processReplacing is never called
        bool audioThread = false; // the audio on a thread of its own
        bool hostSetsThread = false; // the host's sets on a third thread
        bool stateThread = false; // the state and program calls on a fourth
        // The states the state thread restores in turn, and `restore` lines.
        std::vector<std::vector<uint8_t>> restores;
        int statePauseMs = 20; // between the state thread's rounds
    };

    // The plug-in must be started; the editor is not open yet.
    EditorSession(Plugin& plugin, Options options);
    // Waits for input still to be sent, then closes an open editor
    // (without onClose) and ends the audio and parameter threads.
    ~EditorSession();

    // Opens the editor in a new window (the script's start and `open`).
    Status open(std::string& error);
    Status run(const ScriptCommand& command, std::string& error);
    // Runs the commands in order up to the first that fails.
    Status runAll(const std::vector<ScriptCommand>& commands, std::string& error);
    // The end of a script: waits for input still to be sent, closes the
    // editor when it is open and ends the state thread (its mark "state
    // thread: N rounds" counts them).
    Status finish(std::string& error);

    // Returns once every `after` and `when` input has been sent or a
    // `when` has given up.
    void waitForLaterInput();

    EditorWindow* window() { return window_.get(); }
    int64_t framesRendered() const;

    // Where the session's steps began in the plug-in's host-call log (its
    // length then), for a log that shows each call after the script line
    // that caused it.
    struct Mark {
        size_t call;
        std::string text; // "line N: COMMAND", "editor opened", ...
    };
    // In the order of their calls.
    std::vector<Mark> marks() const;

private:
    // Adds a mark (from any thread): with the audio thread, the frames
    // rendered so far follow the text as " @ audio frame N".
    void mark(std::string text);
    void renderOnItsOwn(); // the audio thread
    void makeHostSets(); // the parameter thread
    // Hands a set to the parameter thread; returns once it has made it.
    void setOnTheParameterThread(int index, float value);
    void makeStateCalls(); // the state thread
    void stopStateCalls();
    void stopThreads();

    Status close(std::string& error);
    // Waits for the later input; Failed when a `when` gave up.
    Status finishLaterInput(std::string& error);
    // Idles for `ms` of script time, rendering its audio (into `capture`
    // when given).
    void idle(int ms, StereoRender* capture);
    // An idle call without time passing (after input).
    void settle();
    bool inside(int x, int y) const;
    unsigned long targetId() const { return target_ != 0 ? target_ : window_->windowId(); }
    int targetWidth() const { return target_ != 0 ? targetWidth_ : window_->width(); }
    int targetHeight() const { return target_ != 0 ? targetHeight_ : window_->height(); }
    // Sends one input command now through `input`.
    static void send(XInput& input, unsigned long window, const ScriptCommand& command,
                     const std::function<void()>& afterEach);

    Plugin& plugin_;
    Options options_;
    std::unique_ptr<EditorWindow> window_;
    // The window that input and shots go to: 0 for the host's; another
    // top-level window's id and size after `window TITLE`.
    unsigned long target_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    XInput input_;
    SequencePlayer player_;
    int64_t scriptMs_ = 0;
    std::chrono::steady_clock::time_point lastIdle_;
    std::vector<std::thread> later_;
    mutable std::mutex marksLock_;
    // The last `when` input's turn: the next one starts watching once it is
    // set. A `when` that gave up leaves its reason in laterError_.
    std::shared_future<void> lastWhen_;
    std::shared_ptr<std::string> laterError_ = std::make_shared<std::string>();
    std::shared_ptr<std::mutex> laterErrorLock_ = std::make_shared<std::mutex>();
    std::vector<Mark> marks_;

    std::thread audio_;
    std::atomic<bool> stopAudio_{false};
    std::atomic<int64_t> audioFrames_{0};

    std::thread sets_;
    std::mutex setsLock_;
    std::condition_variable setsChanged_;
    std::map<int, float> setValues_;
    uint64_t setsAsked_ = 0, setsMade_ = 0;
    bool stopSets_ = false;

    std::thread states_;
    std::atomic<bool> stopStates_{false};
    std::mutex stateCalls_; // one round or one close's state at a time
};

} // namespace vk::host
