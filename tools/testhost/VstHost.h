#pragma once
// A small VST 2.4 host for tests and the command-line renderer: loads a
// plug-in library with dlopen, creates an instance through VSTPluginMain and
// drives it as a host would (dispatcher calls, MIDI events,
// processReplacing, chunks), answering the plug-in's host calls.
#include "tools/testhost/VstAbi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vk::host {

struct HostOptions {
    intptr_t versionAnswer = 2400; // what the host answers to the version request
    bool provideTimeInfo = true; // answer getTime with a time record
    int processLevel = 2; // 2 real-time, 4 offline
    // Keep the log of host calls and automation (tests read it). Measuring
    // hosts turn it off: it grows and takes a lock inside every render.
    bool logHostCalls = true;
    // The editor mode: answer 1 to canDo("sizeWindow") and hand size
    // requests to the open editor window (setSizeWindowHandler).
    bool editorResizes = false;
    // What the host answers to getVendorString (as another host would).
    std::string vendor = "Vektari test host";
    // Read each reported parameter back (getParameter inside the report's
    // callback, as a host that shows the value might) into the log.
    bool readBackReports = false;
};

// One MIDI message at a frame of the next processed block.
struct MidiMessage {
    int frame = 0;
    std::array<uint8_t, 3> bytes{};
};

struct AutomationRecord {
    enum Kind { Automate, BeginEdit, EndEdit } kind;
    int index;
    float value;
};

// One call the plug-in made to the host, with the host's answer.
struct HostCall {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
    std::string text; // canDo's question
    intptr_t answer = 0;
    bool inProcess = false; // made inside processReplacing
    // A value report read back inside its callback (readBackReports); NaN
    // otherwise.
    float readBack = std::numeric_limits<float>::quiet_NaN();
};

// A loaded plug-in library (shared by its instances).
class Library {
public:
    static std::shared_ptr<Library> open(const std::string& path, std::string* error = nullptr);
    ~Library();
    vst::EntryPoint entry() const { return entry_; }
    void* handle() const { return handle_; }
    const std::string& path() const { return path_; }

private:
    Library() = default;
    void* handle_ = nullptr;
    vst::EntryPoint entry_ = nullptr;
    std::string path_;
};

class Plugin {
public:
    // Calls the library's entry with this host's callback. The result is
    // never null when the library loaded; valid() tells whether the entry
    // answered a plug-in record.
    static std::unique_ptr<Plugin> create(std::shared_ptr<Library> library, const HostOptions& options = {});
    // Loads the library and creates an instance; null with an error text
    // when either fails.
    static std::unique_ptr<Plugin> load(const std::string& path, const HostOptions& options = {},
                                        std::string* error = nullptr);
    ~Plugin();

    bool valid() const { return effect_ != nullptr; }
    vst::Effect& effect() { return *effect_; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // effOpen, unless it was sent.
    void open();
    // open, sample rate, block size, mains on, start process.
    void start(double sampleRate, int blockSize);
    void stop();
    // Frames processed since the instance was created.
    int64_t framesProcessed() const { return framesProcessed_; }
    // Closes the instance (the plug-in deletes itself); the library stays.
    void close();

    void setSampleRate(double sampleRate);
    void setBlockSize(int blockSize);

    // Events for the next process call (copied; kept until then).
    intptr_t sendMidi(const std::vector<MidiMessage>& messages);
    // Room for `count` events per sendMidi, so that sending at most that many
    // allocates nothing on the host's side.
    void reserveMidi(size_t count);
    // Renders `frames` into left and right with processReplacing.
    void process(float* left, float* right, int frames);

    std::vector<uint8_t> getChunk(bool program = false);
    intptr_t setChunk(const std::vector<uint8_t>& data, bool program = false);
    // A string answer (effect name, vendor...) read from a 256-byte buffer.
    std::string getString(int32_t opcode, int32_t index = 0);
    float getParameter(int index);
    void setParameter(int index, float value);

    // Transport reported through getTime.

    // The host parameters as this host shows them: read when the instance was
    // made and after each state the host restored (setChunk), then as the
    // host set them (setParameter) or was told (audioMasterAutomate).
    std::vector<float> shownValues() const;
    // Reads every host parameter into the shown values again, as after a
    // restore (the editor mode's program changes on the state thread).
    void rereadShownValues();

    // Reports (automate, begin and end of an edit) that came, in this
    // process, for an instance the host did not know yet: from another
    // thread while the instance was being made.
    static size_t strayReports();

    std::vector<AutomationRecord> automation() const;
    std::vector<int32_t> hostCalls() const; // opcodes of the plug-in's host calls, in order
    std::vector<HostCall> hostCallLog() const; // the same calls with their arguments and answers
    size_t hostCallCount() const;
    double sampleRate() const { return sampleRate_; }
    int blockSize() const { return blockSize_; }

    intptr_t answerHostCall(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Editor mode: what a size request (width, height) does to the host's
    // window; true when it was resized. Cleared with an empty function.
    void setSizeWindowHandler(std::function<bool(int, int)> handler);

private:
    Plugin() = default;

    std::shared_ptr<Library> library_;
    HostOptions options_;
    vst::Effect* effect_ = nullptr;
    bool open_ = false;
    bool running_ = false;
    double sampleRate_ = 48000.0;
    int blockSize_ = 512;
    vst::TimeInfo timeInfo_{};
    int64_t framesProcessed_ = 0;

    std::vector<vst::MidiEvent> midiEvents_;
    std::vector<uint8_t> eventList_; // header + pointers
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr);

    mutable std::mutex logLock_;
    std::vector<float> shown_; // under logLock_
    std::vector<AutomationRecord> automation_;
    std::vector<HostCall> hostCalls_;
    std::mutex sizeLock_;
    std::function<bool(int, int)> sizeWindow_;
};

// A timed MIDI message of a whole rendering.
struct TimedMessage {
    double seconds = 0.0;
    std::array<uint8_t, 3> bytes{};
};

struct StereoRender {
    std::vector<float> left, right;
    std::vector<float> interleaved() const;
};

// Plays timed messages through a plug-in from frame 0 on, in host blocks of
// at most the plug-in's block size, delivering every message in the block
// that holds its frame.
class SequencePlayer {
public:
    SequencePlayer(Plugin& plugin, std::vector<TimedMessage> messages);
    // Renders from the current position up to `endFrame` (exclusive),
    // appending the output to `out` when given.
    void renderTo(int64_t endFrame, StereoRender* out = nullptr);
    int64_t position() const { return position_; }

private:
    Plugin& plugin_;
    std::vector<TimedMessage> messages_; // sorted by time
    size_t next_ = 0;
    int64_t position_ = 0;
    std::vector<MidiMessage> blockMessages_;
    std::vector<float> left_, right_;
};

// Renders `seconds` of audio, cutting it into host blocks of `blockSize`
// frames and delivering every message in the block that holds its frame.
StereoRender renderSequence(Plugin& plugin, const std::vector<TimedMessage>& messages, double seconds);

// The built-in demo phrase (a few bars at 120 BPM).
std::vector<TimedMessage> builtInPhrase();

} // namespace vk::host
