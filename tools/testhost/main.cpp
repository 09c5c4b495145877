// Renders audio through a VST 2.4 plug-in exactly as a host would, and writes
// it to a WAV file; or, in the editor mode, opens the plug-in's editor in an
// X11 window and runs a script of input, idle time, screenshots and renders.
//
//   vk_host --plugin LIB.so [--midi FILE.mid] [--out FILE.wav] [--rate HZ]
//           [--block FRAMES] [--tail SECONDS] [--seed N]
//           [--state-in FILE] [--set INDEX=VALUE]... [--state-out FILE]
//           [--params-out FILE] [--shown-out FILE]
//   vk_host --plugin LIB.so --editor SCRIPT [--shots DIR] [--log FILE]
//           [--no-size-window] [--no-audio | --audio-thread] [--host-sets]
//           [--state-thread [--restore FILE]... [--state-pause MS]] [--vendor TEXT]
//           [--midi FILE.mid] [--rate HZ] [--block FRAMES] [--seed N]
//           [--state-in FILE] [--set INDEX=VALUE]... [--state-out FILE]
//           [--params-out FILE] [--shown-out FILE]
//
// Without --midi it plays its built-in phrase. --seed fixes the plug-in's
// analog randomness (it sets VEKTARI_SEED, which the plug-in reads when the
// instance is created), so two renders with one seed are sample-identical.
//
// Before rendering, in this order: --state-in restores a state chunk saved
// by --state-out into the fresh instance (effSetChunk); each --set sets a
// host parameter (INDEX below the plug-in's parameter count, VALUE 0..1);
// then --state-out saves the instance's state chunk (effGetChunk) and
// --params-out writes getParameter of every host parameter, one "%.9g" value
// a line (exact for a float); --shown-out writes the host parameters as this
// host shows them, in the same form: read when the instance was made and
// after each restore, then as the host set them or was told by the plug-in
// (audioMasterAutomate), so a report the plug-in owes the host shows as a
// difference to --params-out. These files thus hold the state the render
// starts from (what the render's MIDI changes later is not in them). The
// render ends with one line: the file, its length and the peak of each
// channel.
//
// The editor mode (EditorScript.h lists the commands): --state-in and --set
// as above, then the editor opens and the script runs line by line; each time
// the editor window closes, --state-out, --params-out and --shown-out are
// written. Audio
// is rendered before each editor idle call, with the --midi file's events
// timed from the editor's opening (no phrase without one); `render` and
// `shot` write into --shots (default: the current folder). --log lists the
// plug-in's calls to the host in order (all but the per-block time queries),
// each script line as a "# " line before the calls that followed it.
// The host answers 1 to canDo("sizeWindow") and resizes its window on the
// editor's size requests; with --no-size-window it answers 0 to both, and
// the editor resizes only its own window. --no-audio renders no audio at all
// (processReplacing is never called: what the plug-in shows from its sound
// engine stays as it was, for screenshots that do not depend on their
// moment; no --midi, no `render`). --audio-thread renders the audio
// on a thread of its own, paced by the clock, instead of before each idle
// call (so it goes on while a dialog holds the script); --host-sets makes
// the host's parameter sets on a third thread; --state-thread makes the
// host's state and program calls (effGetChunk, effSetChunk, effSetProgram,
// effGetProgramName) on a fourth, round after round, restoring the
// --restore files in turn (each a state chunk as --state-out writes it) or
// else the state it has just saved, pausing --state-pause MS (default 20,
// at most 10000) between rounds (EditorScript.h). The script's `restore N`
// restores the Nth --restore file on the script's own thread. --vendor sets what the
// host answers to getVendorString, to play a host that the plug-in tells
// apart by it. A host call made inside processReplacing ends with
// " (in process)" in the log. Exit
// status: 0, 1 for a file or plug-in failure, 2 for a bad option or script
// line (with its number), 77 without an X display.
#include "tools/testhost/EditorScript.h"
#include "tools/testhost/MidiFile.h"
#include "tools/testhost/VstHost.h"
#include "tools/common/WavWriter.h"
#include "engine/core/AnalogRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Chunks larger than this are not read (the plug-in refuses them too).
constexpr long kMaxStateBytes = 16L * 1024 * 1024;

// "INDEX=VALUE": a decimal index and a finite value 0..1.
bool parseSet(const std::string& text, std::pair<int, float>& set)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return false;
    const std::string index = text.substr(0, eq), value = text.substr(eq + 1);
    if (index.size() > 9 || index.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    const float v = std::strtof(value.c_str(), &end);
    if (end == value.c_str() || *end != 0 || !std::isfinite(v) || v < 0.0f || v > 1.0f)
        return false;
    set = {std::atoi(index.c_str()), v};
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, long maxBytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (static_cast<long>(bytes.size() + n) > maxBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// One "%.9g" value a line.
std::string valueLines(const std::vector<float>& values)
{
    std::string text;
    for (const float v : values) {
        char line[32];
        std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(v));
        text += line;
    }
    return text;
}

// --state-out, --params-out and --shown-out, where given.
bool writeState(vk::host::Plugin& plugin, const std::string& stateOut, const std::string& paramsOut,
                const std::string& shownOut, std::string& error)
{
    if (!stateOut.empty()) {
        const std::vector<uint8_t> chunk = plugin.getChunk();
        if (chunk.empty() || !writeFile(stateOut, chunk.data(), chunk.size())) {
            error = "could not save the state to " + stateOut + " (" + std::to_string(chunk.size()) + " bytes)";
            return false;
        }
    }
    if (!paramsOut.empty()) {
        std::vector<float> values;
        for (int i = 0; i < plugin.effect().numParams; ++i)
            values.push_back(plugin.getParameter(i));
        const std::string text = valueLines(values);
        if (!writeFile(paramsOut, text.data(), text.size())) {
            error = "could not write " + paramsOut;
            return false;
        }
    }
    if (!shownOut.empty()) {
        const std::string text = valueLines(plugin.shownValues());
        if (!writeFile(shownOut, text.data(), text.size())) {
            error = "could not write " + shownOut;
            return false;
        }
    }
    return true;
}

// The editor mode's log: one line per call of the plug-in to the host.
std::string formatHostCall(const vk::host::HostCall& c)
{
    namespace op = vk::host::vst::host;
    const auto answer = static_cast<long>(c.answer);
    char line[160];
    switch (c.opcode) {
    case op::kAutomate:
        std::snprintf(line, sizeof line, "automate %d %.9g", c.index, static_cast<double>(c.opt));
        break;
    case op::kBeginEdit:
        std::snprintf(line, sizeof line, "beginEdit %d", c.index);
        break;
    case op::kEndEdit:
        std::snprintf(line, sizeof line, "endEdit %d", c.index);
        break;
    case op::kCanDo:
        std::snprintf(line, sizeof line, "canDo %s -> %ld", c.text.c_str(), answer);
        break;
    case op::kSizeWindow:
        std::snprintf(line, sizeof line, "sizeWindow %d %ld -> %ld", c.index, static_cast<long>(c.value), answer);
        break;
    default: {
        const char* name = nullptr;
        const std::pair<int32_t, const char*> names[] = {
            {op::kVersion, "version"},
            {op::kCurrentId, "currentId"},
            {op::kIdle, "idle"},
            {op::kWantMidi, "wantMidi"},
            {op::kProcessEvents, "processEvents"},
            {op::kIOChanged, "ioChanged"},
            {op::kGetSampleRate, "getSampleRate"},
            {op::kGetBlockSize, "getBlockSize"},
            {op::kGetCurrentProcessLevel, "getCurrentProcessLevel"},
            {op::kGetAutomationState, "getAutomationState"},
            {op::kGetVendorString, "getVendorString"},
            {op::kGetProductString, "getProductString"},
            {op::kGetVendorVersion, "getVendorVersion"},
            {op::kGetLanguage, "getLanguage"},
            {op::kUpdateDisplay, "updateDisplay"},
        };
        for (const auto& [opcode, text] : names)
            if (opcode == c.opcode)
                name = text;
        if (name != nullptr)
            std::snprintf(line, sizeof line, "%s %d %ld -> %ld", name, c.index, static_cast<long>(c.value), answer);
        else
            std::snprintf(line, sizeof line, "opcode %d %d %ld -> %ld", c.opcode, c.index, static_cast<long>(c.value),
                          answer);
        break;
    }
    }
    return std::string(line) + (c.inProcess ? " (in process)\n" : "\n");
}

// The calls in order, each step of the session as a "# " line before the
// calls that came after it began.
bool writeHostCallLog(const vk::host::Plugin& plugin, const std::vector<vk::host::EditorSession::Mark>& marks,
                      const std::string& path)
{
    std::string text;
    const std::vector<vk::host::HostCall> calls = plugin.hostCallLog();
    size_t mark = 0;
    for (size_t i = 0; i <= calls.size(); ++i) {
        for (; mark < marks.size() && marks[mark].call <= i; ++mark)
            text += "# " + marks[mark].text + "\n";
        if (i < calls.size() && calls[i].opcode != vk::host::vst::host::kGetTime)
            text += formatHostCall(calls[i]);
    }
    return writeFile(path, text.data(), text.size());
}

// Scripts larger than this are refused.
constexpr long kMaxScriptBytes = 1024L * 1024;

// The command line as given.
struct CommandLine {
    std::string pluginPath, midiPath, out = "render.wav";
    double rate = 48000.0, tail = 1.0;
    int block = 512;
    const char* seed = nullptr;
    std::string stateIn, stateOut, paramsOut, shownOut;
    std::string editorScript, shotsFolder = ".", logPath;
    bool outGiven = false, tailGiven = false;
    bool noSizeWindow = false, noAudio = false, audioThread = false, hostSets = false, stateThread = false;
    std::vector<std::string> restorePaths;
    std::string vendor;
    int statePauseMs = 20;
    bool statePauseGiven = false;
    std::vector<std::pair<int, float>> sets;
    bool badSet = false; // a --set that is not INDEX=VALUE

    bool editorMode() const { return !editorScript.empty(); }
};

// What the run reads before the plug-in loads.
struct Inputs {
    std::vector<vk::host::ScriptCommand> script; // the editor mode's
    std::vector<uint8_t> savedState; // --state-in
    std::vector<std::vector<uint8_t>> restores; // --restore
    std::vector<vk::host::TimedMessage> messages; // --midi, or the built-in phrase
    double length = 0.0; // the render's, in seconds
};

// Reads the options; false on an unknown option or one without its value,
// with the usage printed.
bool parseCommandLine(int argc, char** argv, CommandLine& c)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--plugin" && hasValue)
            c.pluginPath = argv[++i];
        else if (a == "--midi" && hasValue)
            c.midiPath = argv[++i];
        else if (a == "--out" && hasValue) {
            c.out = argv[++i];
            c.outGiven = true;
        } else if (a == "--rate" && hasValue)
            c.rate = std::atof(argv[++i]);
        else if (a == "--block" && hasValue)
            c.block = std::atoi(argv[++i]);
        else if (a == "--tail" && hasValue) {
            c.tail = std::atof(argv[++i]);
            c.tailGiven = true;
        } else if (a == "--seed" && hasValue)
            c.seed = argv[++i];
        else if (a == "--state-in" && hasValue)
            c.stateIn = argv[++i];
        else if (a == "--state-out" && hasValue)
            c.stateOut = argv[++i];
        else if (a == "--params-out" && hasValue)
            c.paramsOut = argv[++i];
        else if (a == "--shown-out" && hasValue)
            c.shownOut = argv[++i];
        else if (a == "--editor" && hasValue)
            c.editorScript = argv[++i];
        else if (a == "--shots" && hasValue)
            c.shotsFolder = argv[++i];
        else if (a == "--log" && hasValue)
            c.logPath = argv[++i];
        else if (a == "--no-size-window")
            c.noSizeWindow = true;
        else if (a == "--no-audio")
            c.noAudio = true;
        else if (a == "--audio-thread")
            c.audioThread = true;
        else if (a == "--host-sets")
            c.hostSets = true;
        else if (a == "--state-thread")
            c.stateThread = true;
        else if (a == "--restore" && hasValue)
            c.restorePaths.push_back(argv[++i]);
        else if (a == "--vendor" && hasValue)
            c.vendor = argv[++i];
        else if (a == "--state-pause" && hasValue) {
            c.statePauseMs = std::atoi(argv[++i]);
            c.statePauseGiven = true;
        } else if (a == "--set" && hasValue) {
            std::pair<int, float> set;
            if (parseSet(argv[++i], set))
                c.sets.push_back(set);
            else
                c.badSet = true;
        } else {
            std::fprintf(
                stderr,
                "usage: %s --plugin LIB.so [--midi FILE.mid] [--out FILE.wav] [--rate HZ] [--block N] "
                "[--tail S] [--seed N] [--state-in FILE] [--set INDEX=VALUE]... [--state-out FILE] "
                "[--params-out FILE] [--shown-out FILE]\n"
                "       %s --plugin LIB.so --editor SCRIPT [--shots DIR] [--log FILE] [--no-size-window] "
                "[--no-audio | --audio-thread] [--host-sets] [--restore FILE]... [--state-thread [--state-pause MS]] "
                "[--vendor TEXT] "
                "[--midi FILE.mid] [--rate HZ] [--block N] [--seed N] [--state-in FILE] "
                "[--set INDEX=VALUE]... [--state-out FILE] [--params-out FILE] [--shown-out FILE]\n",
                argv[0], argv[0]);
            return false;
        }
    }
    return true;
}

// Whether the options belong together (each mode's own, --no-audio's,
// --state-thread's): false with the message printed.
bool checkOptionsBelongTogether(const CommandLine& c)
{
    if (c.badSet) {
        std::fprintf(stderr, "--set takes INDEX=VALUE: a decimal index and a value from 0 to 1\n");
        return false;
    }
    if (c.editorMode() && (c.outGiven || c.tailGiven)) {
        std::fprintf(stderr, "--out and --tail belong to the render mode (the editor mode renders with `render`)\n");
        return false;
    }
    if (!c.editorMode()
        && (c.shotsFolder != "." || !c.logPath.empty() || c.noSizeWindow || c.noAudio || c.audioThread || c.hostSets
            || c.stateThread || !c.restorePaths.empty())) {
        std::fprintf(stderr, "--shots, --log, --no-size-window, --no-audio, --audio-thread, --host-sets, "
                             "--state-thread and --restore belong to the editor mode (--editor SCRIPT)\n");
        return false;
    }
    if (c.noAudio && (c.audioThread || !c.midiPath.empty())) {
        std::fprintf(stderr, "--no-audio renders nothing: not with --audio-thread or --midi\n");
        return false;
    }
    if (c.statePauseGiven && !c.stateThread) {
        std::fprintf(stderr, "--state-pause belongs to --state-thread\n");
        return false;
    }
    if (c.statePauseMs < 0 || c.statePauseMs > 10000) {
        std::fprintf(stderr, "--state-pause takes 0 to 10000 milliseconds\n");
        return false;
    }
    return true;
}

// The editor mode's script, its shots folder and the X display: 0, or the
// exit status with the message printed.
int prepareEditorMode(const CommandLine& c, Inputs& inputs)
{
    std::vector<uint8_t> text;
    std::string scriptError;
    if (!readFile(c.editorScript, text, kMaxScriptBytes)) {
        std::fprintf(stderr, "could not read %s (at most %ld bytes)\n", c.editorScript.c_str(), kMaxScriptBytes);
        return 1;
    }
    if (!vk::host::parseEditorScript(std::string(text.begin(), text.end()), inputs.script, scriptError)) {
        std::fprintf(stderr, "%s: %s\n", c.editorScript.c_str(), scriptError.c_str());
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(c.shotsFolder, ec);
    if (!std::filesystem::is_directory(c.shotsFolder)) {
        std::fprintf(stderr, "--shots %s: not a folder, and none could be made\n", c.shotsFolder.c_str());
        return 1;
    }
    // Xlib's thread support and the error handler come before the
    // plug-in's own X connection.
    if (!vk::host::prepareX11()) {
        std::fprintf(stderr, "no X display: the editor mode needs one\n");
        return 77;
    }
    return 0;
}

// --state-in and the --restore files: false with the message printed.
bool readStates(const CommandLine& c, Inputs& inputs)
{
    if (!c.stateIn.empty() && !readFile(c.stateIn, inputs.savedState, kMaxStateBytes)) {
        std::fprintf(stderr, "could not read %s (at most %ld bytes)\n", c.stateIn.c_str(), kMaxStateBytes);
        return false;
    }
    inputs.restores.resize(c.restorePaths.size());
    for (size_t i = 0; i < c.restorePaths.size(); ++i) {
        if (!readFile(c.restorePaths[i], inputs.restores[i], kMaxStateBytes) || inputs.restores[i].empty()) {
            std::fprintf(stderr, "could not read %s (1 to %ld bytes)\n", c.restorePaths[i].c_str(), kMaxStateBytes);
            return false;
        }
    }
    return true;
}

// The plug-in's path, the rate, block and tail, and the seed (set into the
// environment for the plug-in): false with the message printed.
bool checkRangesAndSeed(const CommandLine& c)
{
    if (c.pluginPath.empty() || !(c.rate >= 8000.0 && c.rate <= 384000.0) || c.block < 1 || c.block > 65536
        || !(c.tail >= 0.0 && c.tail <= 60.0)) {
        std::fprintf(stderr, "missing plug-in, or rate, block or tail out of range\n");
        return false;
    }
    if (c.seed != nullptr) {
        uint64_t value = 0;
        if (!vk::parseAnalogSeed(c.seed, value)) {
            std::fprintf(stderr, "--seed takes a decimal number from 0 to 18446744073709551615\n");
            return false;
        }
        setenv(vk::kSeedEnvironmentVariable, c.seed, 1);
    }
    return true;
}

// The MIDI to play (the --midi file; without one the built-in phrase in the
// render mode, nothing in the editor mode) and the render's length: false
// with the message printed.
bool readMidi(const CommandLine& c, Inputs& inputs)
{
    std::string error;
    if (c.midiPath.empty()) {
        if (!c.editorMode())
            inputs.messages = vk::host::builtInPhrase();
    } else if (!vk::host::readMidiFile(c.midiPath, inputs.messages, &error)) {
        std::fprintf(stderr, "%s: %s\n", c.midiPath.c_str(), error.c_str());
        return false;
    }
    double length = 0.0;
    for (const auto& m : inputs.messages)
        length = std::max(length, m.seconds);
    inputs.length = std::min(length + c.tail, 600.0);
    return true;
}

// The editor mode: the editor opens, the script runs, the log is written.
int runEditorMode(vk::host::Plugin& plugin, const CommandLine& c, Inputs& inputs)
{
    vk::host::EditorSession::Options session;
    session.shotsFolder = c.shotsFolder;
    session.midi = inputs.messages;
    session.onClose = [&](std::string& why) { return writeState(plugin, c.stateOut, c.paramsOut, c.shownOut, why); };
    session.audio = !c.noAudio;
    session.audioThread = c.audioThread;
    session.hostSetsThread = c.hostSets;
    session.stateThread = c.stateThread;
    session.restores = std::move(inputs.restores);
    session.statePauseMs = c.statePauseMs;
    std::string why;
    int status = 0;
    std::vector<vk::host::EditorSession::Mark> marks;
    {
        vk::host::EditorSession editor(plugin, session);
        status = editor.open(why);
        if (status == 0)
            status = editor.runAll(inputs.script, why);
        if (status == 0)
            status = editor.finish(why);
        marks = editor.marks();
    } // closes an editor still open (after a failure) before the plug-in
    plugin.close();
    if (status != 0)
        std::fprintf(stderr, "%s: %s\n", c.editorScript.c_str(), why.c_str());
    if (!c.logPath.empty() && !writeHostCallLog(plugin, marks, c.logPath)) {
        std::fprintf(stderr, "could not write %s\n", c.logPath.c_str());
        return status != 0 ? status : 1;
    }
    return status;
}

// The render mode: the state files, the render and its WAV file.
int runRenderMode(vk::host::Plugin& plugin, const CommandLine& c, const Inputs& inputs)
{
    std::string error;
    if (!writeState(plugin, c.stateOut, c.paramsOut, c.shownOut, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto render = vk::host::renderSequence(plugin, inputs.messages, inputs.length);
    plugin.close();

    const auto peakOf = [](const std::vector<float>& channel) {
        float peak = 0.0f;
        for (float s : channel)
            peak = std::max(peak, std::fabs(s));
        return peak;
    };
    if (!vk::tools::writeWavFloat(c.out, render.interleaved(), 2, static_cast<int>(c.rate))) {
        std::fprintf(stderr, "could not write %s\n", c.out.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu frames at %.0f Hz, %zu MIDI messages, peak left %.3f right %.3f\n", c.out.c_str(),
                render.left.size(), c.rate, inputs.messages.size(), peakOf(render.left), peakOf(render.right));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine c;
    if (!parseCommandLine(argc, argv, c) || !checkOptionsBelongTogether(c))
        return 2;
    Inputs inputs;
    if (c.editorMode()) {
        if (const int status = prepareEditorMode(c, inputs); status != 0)
            return status;
    }
    if (!readStates(c, inputs))
        return 1;
    if (!checkRangesAndSeed(c))
        return 2;
    if (!readMidi(c, inputs))
        return 1;

    vk::host::HostOptions options;
    options.processLevel = c.editorMode() ? 2 : 4; // real-time with a window, else offline
    options.editorResizes = c.editorMode() && !c.noSizeWindow;
    if (!c.vendor.empty())
        options.vendor = c.vendor;
    std::string error;
    auto plugin = vk::host::Plugin::load(c.pluginPath, options, &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int parameterCount = plugin->effect().numParams;
    for (const auto& [index, value] : c.sets) {
        if (index >= parameterCount) {
            std::fprintf(stderr, "--set %d: the plug-in has %d parameters\n", index, parameterCount);
            return 2;
        }
    }
    plugin->start(c.rate, c.block);
    if (!c.stateIn.empty())
        plugin->setChunk(inputs.savedState);
    for (const auto& [index, value] : c.sets)
        plugin->setParameter(index, value);
    return c.editorMode() ? runEditorMode(*plugin, c, inputs) : runRenderMode(*plugin, c, inputs);
}
