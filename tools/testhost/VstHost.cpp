/*
 * Loads a plug-in library, creates an instance and drives it through open, start, process and
 * close while answering the calls it makes back. Such a call enters hostCallback, which finds the
 * Plugin through the record's hostObject, or through tCreating while the entry still runs, and
 * passes it to answerHostCall for the answer, the shown values and the log. Host calls may come
 * from other threads, so logs and shown values are kept under logLock_ and the size handler under
 * sizeLock_. SequencePlayer sits on top: it sorts timed messages, cuts time into blocks and calls
 * sendMidi before process.
 */
#include "tools/testhost/VstHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vk::host {

namespace {

// The instance being created: host calls made before the plug-in record
// exists (or before the host has marked it) are answered by it.
thread_local Plugin* tCreating = nullptr;

// Whether this thread is inside the plug-in's processReplacing.
thread_local bool tInProcess = false;

// A plain count that orders no other data, so relaxed access is enough.
std::atomic<size_t> gStrayReports{0};

intptr_t hostCallback(vst::Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // The plug-in's own message thread may call while the creating thread
    // marks the record: the mark is published atomically.
    void* host
        = effect != nullptr ? std::atomic_ref<void*>(effect->hostObject).load(std::memory_order_acquire) : nullptr;
    // The mark wins over tCreating, so an existing instance that calls while this thread creates
    // another still reaches its own Plugin.
    Plugin* plugin = host != nullptr ? static_cast<Plugin*>(host) : tCreating;
    if (plugin == nullptr) {
        if (opcode == vst::host::kAutomate || opcode == vst::host::kBeginEdit || opcode == vst::host::kEndEdit)
            gStrayReports.fetch_add(1, std::memory_order_relaxed);
        // Reached when another thread calls before the mark is set, as tCreating is per thread.
        // There are no options to consult yet, so the version answer is fixed.
        return opcode == vst::host::kVersion ? 2400 : 0;
    }
    return plugin->answerHostCall(opcode, index, value, ptr, opt);
}

void copyString(void* ptr, const char* text, size_t capacity)
{
    if (ptr == nullptr || capacity == 0)
        return;
    // strncpy writes no terminator when the text fills the range, hence the explicit zero: with
    // capacity 64, a 70-character text becomes 63 characters and a zero.
    std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
    static_cast<char*>(ptr)[capacity - 1] = 0;
}

} // namespace

// ---------------------------------------------------------------------------

std::shared_ptr<Library> Library::open(const std::string& path, std::string* error)
{
    // RTLD_NOW resolves functions at load, so an unresolved symbol fails here and not in the
    // middle of a render. RTLD_LOCAL keeps the names of one plug-in from satisfying lookups of
    // another.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr)
            *error = std::string("cannot load ") + path + ": " + ::dlerror();
        return nullptr;
    }
    void* symbol = ::dlsym(handle, "VSTPluginMain");
    if (symbol == nullptr)
        symbol = ::dlsym(handle, "main");
    // No Library owns the handle yet, so this path has to close it itself.
    if (symbol == nullptr) {
        if (error != nullptr)
            *error = path + " exports no VSTPluginMain";
        ::dlclose(handle);
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. Once handle_ is set, the destructor
    // does the closing.
    std::shared_ptr<Library> lib(new Library());
    lib->handle_ = handle;
    lib->entry_ = reinterpret_cast<vst::EntryPoint>(symbol);
    lib->path_ = path;
    return lib;
}

Library::~Library()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
}

// ---------------------------------------------------------------------------

std::unique_ptr<Plugin> Plugin::create(std::shared_ptr<Library> library, const HostOptions& options)
{
    if (library == nullptr)
        return nullptr;
    std::unique_ptr<Plugin> p(new Plugin());
    p->library_ = std::move(library);
    p->options_ = options;
    // The time record is filled before the entry runs, because the plug-in may ask for it from
    // inside that call.
    p->timeInfo_.sampleRate = p->sampleRate_;
    p->timeInfo_.tempo = 120.0;
    p->timeInfo_.timeSigNumerator = 4;
    p->timeInfo_.timeSigDenominator = 4;
    p->timeInfo_.flags = vst::timeflag::kTempoValid | vst::timeflag::kTimeSigValid | vst::timeflag::kPpqPosValid;

    // Saved and put back so that a creation nested inside another on this thread returns to the
    // outer instance.
    Plugin* previous = tCreating;
    tCreating = p.get();
    vst::Effect* effect = p->library_->entry()(&hostCallback);
    tCreating = previous;
    // A null record or a wrong magic leaves effect_ null: the caller still gets a Plugin, but
    // valid() is false and its calls do nothing.
    if (effect != nullptr && effect->magic == vst::kMagic) {
        // The release store pairs with the acquire load in hostCallback: a thread that sees the
        // mark also sees the options and time record set above.
        std::atomic_ref<void*>(effect->hostObject).store(p.get(), std::memory_order_release);
        p->effect_ = effect;
        p->rereadShownValues();
    }
    return p;
}

size_t Plugin::strayReports()
{
    return gStrayReports.load(std::memory_order_relaxed);
}

void Plugin::rereadShownValues()
{
    if (effect_ == nullptr)
        return;
    std::vector<float> values(static_cast<size_t>(std::max(0, effect_->numParams)));
    // Read without logLock_, since getParameter runs plug-in code that may call the host back, and
    // answerHostCall takes the same non-recursive mutex. The finished list is then swapped in
    // under the lock.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = getParameter(static_cast<int>(i));
    std::lock_guard<std::mutex> lock(logLock_);
    shown_ = std::move(values);
}

std::vector<float> Plugin::shownValues() const
{
    std::lock_guard<std::mutex> lock(logLock_);
    return shown_;
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, const HostOptions& options, std::string* error)
{
    auto library = Library::open(path, error);
    if (library == nullptr)
        return nullptr;
    auto plugin = create(std::move(library), options);
    if (plugin == nullptr || !plugin->valid()) {
        if (error != nullptr)
            *error = path + ": the entry answered no plug-in";
        return nullptr;
    }
    return plugin;
}

Plugin::~Plugin()
{
    // This body runs before the members are destroyed, so kClose is sent while library_ still
    // keeps the plug-in's code loaded.
    close();
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Covers both an entry that gave no record and an instance already closed.
    if (effect_ == nullptr)
        return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Plugin::setSampleRate(double sampleRate)
{
    sampleRate_ = sampleRate;
    timeInfo_.sampleRate = sampleRate;
    // The opcode carries the rate in the float argument; the host keeps the double for its own
    // time arithmetic.
    dispatch(vst::op::kSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
}

void Plugin::setBlockSize(int blockSize)
{
    // At least 1, because SequencePlayer advances by at most one block per step and would never
    // reach its end with 0.
    blockSize_ = std::max(1, blockSize);
    dispatch(vst::op::kSetBlockSize, 0, blockSize_);
}

void Plugin::open()
{
    if (effect_ == nullptr || open_)
        return;
    dispatch(vst::op::kOpen);
    open_ = true;
}

void Plugin::start(double sampleRate, int blockSize)
{
    if (effect_ == nullptr)
        return;
    // Rate and block size go out before mains on, so the plug-in knows both when it is switched
    // on. open() sends nothing the second time, which lets start follow a stop.
    open();
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    dispatch(vst::op::kMainsChanged, 0, 1);
    dispatch(vst::op::kStartProcess);
    running_ = true;
}

void Plugin::stop()
{
    // Undoes start in reverse order; running_ turns a repeated stop into a no-op.
    if (running_) {
        dispatch(vst::op::kStopProcess);
        dispatch(vst::op::kMainsChanged, 0, 0);
        running_ = false;
    }
}

void Plugin::close()
{
    if (effect_ == nullptr)
        return;
    // Must come before kClose, after which the record is gone. Clearing effect_ then makes later
    // calls, including the destructor's own close, do nothing.
    stop();
    dispatch(vst::op::kClose); // the plug-in deletes its record
    effect_ = nullptr;
    open_ = false;
}

intptr_t Plugin::sendMidi(const std::vector<MidiMessage>& messages)
{
    // The events live in members, so their addresses stay good until the next sendMidi and the
    // plug-in may read them as late as the following process call.
    midiEvents_.assign(messages.size(), vst::MidiEvent{});
    for (size_t i = 0; i < messages.size(); ++i) {
        vst::MidiEvent& e = midiEvents_[i];
        e.type = vst::kMidiType;
        e.byteSize = sizeof(vst::MidiEvent);
        e.deltaFrames = messages[i].frame;
        e.flags = 1; // real-time
        for (int b = 0; b < 3; ++b)
            e.midiData[b] = static_cast<char>(messages[i].bytes[static_cast<size_t>(b)]);
    }
    // Holds at least two pointer slots: one message takes 16 + 2 * 8 = 32 bytes with the spare
    // slot zero, three take 40.
    eventList_.assign(sizeof(vst::EventsHeader) + std::max<size_t>(messages.size(), 2) * sizeof(void*), 0);
    vst::EventsHeader header{static_cast<int32_t>(messages.size()), 0};
    std::memcpy(eventList_.data(), &header, sizeof header);
    for (size_t i = 0; i < messages.size(); ++i) {
        // The address stays valid because midiEvents_ got its full size above and does not grow in
        // this loop.
        void* p = &midiEvents_[i];
        std::memcpy(eventList_.data() + sizeof header + i * sizeof(void*), &p, sizeof p);
    }
    return dispatch(vst::op::kProcessEvents, 0, 0, eventList_.data());
}

void Plugin::reserveMidi(size_t count)
{
    midiEvents_.reserve(count);
    // Has to follow the same size formula as sendMidi, or a full list would allocate after all.
    eventList_.reserve(sizeof(vst::EventsHeader) + std::max<size_t>(count, 2) * sizeof(void*));
}

void Plugin::process(float* left, float* right, int frames)
{
    if (effect_ == nullptr || frames <= 0)
        return;
    float* outputs[2] = {left, right};
    // Both input channels are null, so this suits only plug-ins that read no audio input.
    float* inputs[2] = {nullptr, nullptr};
    // Lets answerHostCall log whether a call came from inside the render. The flag is per thread,
    // so calls made meanwhile on other threads are not marked.
    tInProcess = true;
    effect_->processReplacing(effect_, inputs, outputs, frames);
    tInProcess = false;
    framesProcessed_ += frames;
    // Moved only after the render, so a getTime request inside it sees the start of the block. At
    // 48000 Hz and 120 BPM, 512 frames add 512 / 48000 * 120 / 60, about 0.0213 quarter notes.
    timeInfo_.samplePos += frames;
    timeInfo_.ppqPos += frames / sampleRate_ * timeInfo_.tempo / 60.0;
}

std::vector<uint8_t> Plugin::getChunk(bool program)
{
    void* data = nullptr;
    // The plug-in writes the address of its data and answers the size. The bytes are copied out at
    // once, so the result does not depend on that memory later.
    const intptr_t size = dispatch(vst::op::kGetChunk, program ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Plugin::setChunk(const std::vector<uint8_t>& data, bool program)
{
    // The dispatcher takes a non-const pointer, so the plug-in gets a copy and the caller's data
    // stays untouched.
    std::vector<uint8_t> copy = data;
    const intptr_t answer
        = dispatch(vst::op::kSetChunk, program ? 1 : 0, static_cast<intptr_t>(copy.size()), copy.data());
    // A restored state may change many parameters at once, so all shown values are read again.
    rereadShownValues();
    return answer;
}

std::string Plugin::getString(int32_t opcode, int32_t index)
{
    // Starts zeroed, so an opcode the plug-in leaves unanswered gives an empty string.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[255] = 0;
    return buffer;
}

float Plugin::getParameter(int index)
{
    return effect_ != nullptr ? effect_->getParameter(effect_, index) : 0.0f;
}

void Plugin::setParameter(int index, float value)
{
    if (effect_ == nullptr)
        return;
    effect_->setParameter(effect_, index, value);
    // Locked only after the plug-in call, which may report automation and need this mutex itself.
    // The value kept is the one asked for, not one read back.
    std::lock_guard<std::mutex> lock(logLock_);
    if (index >= 0 && static_cast<size_t>(index) < shown_.size())
        shown_[static_cast<size_t>(index)] = value;
}

std::vector<AutomationRecord> Plugin::automation() const
{
    std::lock_guard<std::mutex> lock(logLock_);
    return automation_;
}

std::vector<int32_t> Plugin::hostCalls() const
{
    std::lock_guard<std::mutex> lock(logLock_);
    std::vector<int32_t> opcodes;
    opcodes.reserve(hostCalls_.size());
    for (const HostCall& c : hostCalls_)
        opcodes.push_back(c.opcode);
    return opcodes;
}

std::vector<HostCall> Plugin::hostCallLog() const
{
    // Returns a copy, so the caller can walk it while the plug-in goes on logging.
    std::lock_guard<std::mutex> lock(logLock_);
    return hostCalls_;
}

size_t Plugin::hostCallCount() const
{
    std::lock_guard<std::mutex> lock(logLock_);
    return hostCalls_.size();
}

void Plugin::setSizeWindowHandler(std::function<bool(int, int)> handler)
{
    // Waits for a size request in progress, since answer holds this lock while the handler runs.
    // Once this returns, the old handler is not called again; a handler must not call this method
    // itself.
    std::lock_guard<std::mutex> lock(sizeLock_);
    sizeWindow_ = std::move(handler);
}

intptr_t Plugin::answerHostCall(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    const intptr_t result = answer(opcode, index, value, ptr);
    // Outside the logging branch, so shown values follow the plug-in even when the log is off.
    if (opcode == vst::host::kAutomate) {
        std::lock_guard<std::mutex> lock(logLock_);
        if (index >= 0 && static_cast<size_t>(index) < shown_.size())
            shown_[static_cast<size_t>(index)] = opt;
    }
    if (options_.logHostCalls) {
        HostCall call{opcode, index, value, opt, {}, result, tInProcess};
        // Done before the lock is taken, because the plug-in's getParameter could call the host
        // again.
        if (opcode == vst::host::kAutomate && options_.readBackReports)
            call.readBack = getParameter(index);
        if (opcode == vst::host::kCanDo && ptr != nullptr)
            call.text.assign(static_cast<const char*>(ptr), strnlen(static_cast<const char*>(ptr), 64));
        std::lock_guard<std::mutex> lock(logLock_);
        hostCalls_.push_back(std::move(call));
        if (opcode == vst::host::kAutomate)
            automation_.push_back({AutomationRecord::Automate, index, opt});
        else if (opcode == vst::host::kBeginEdit)
            automation_.push_back({AutomationRecord::BeginEdit, index, 0.0f});
        else if (opcode == vst::host::kEndEdit)
            automation_.push_back({AutomationRecord::EndEdit, index, 0.0f});
    }
    return result;
}

intptr_t Plugin::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr)
{
    switch (opcode) {
    case vst::host::kVersion:
        return options_.versionAnswer;
    case vst::host::kGetTime:
        // Hands out the live record, not a copy: the plug-in sees the position as of the last
        // finished process call.
        return options_.provideTimeInfo ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
    case vst::host::kWantMidi:
        return 1;
    case vst::host::kGetSampleRate:
        // The answer is an integer, so a fractional rate loses its fraction.
        return static_cast<intptr_t>(sampleRate_);
    case vst::host::kGetBlockSize:
        return blockSize_;
    case vst::host::kGetCurrentProcessLevel:
        return options_.processLevel;
    case vst::host::kGetVendorString:
        copyString(ptr, options_.vendor.c_str(), 64);
        return 1;
    case vst::host::kGetProductString:
        copyString(ptr, "vk_host", 64);
        return 1;
    case vst::host::kGetVendorVersion:
        return 1;
    case vst::host::kCanDo: {
        const char* what = static_cast<const char*>(ptr);
        if (what == nullptr)
            return 0;
        for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "startStopProcess"})
            if (std::strcmp(what, yes) == 0)
                return 1;
        // Resizing is claimed only in editor mode; any question not matched exactly gets 0.
        return options_.editorResizes && std::strcmp(what, "sizeWindow") == 0 ? 1 : 0;
    }
    case vst::host::kSizeWindow: {
        std::lock_guard<std::mutex> lock(sizeLock_);
        // index is the width and value the height. Both must lie in 1 to 8192, which also keeps
        // the cast of value to int from losing bits; 0 or 8193 is refused without calling the
        // handler.
        const bool inRange = index > 0 && index <= 8192 && value > 0 && value <= 8192;
        return options_.editorResizes && inRange && sizeWindow_ && sizeWindow_(index, static_cast<int>(value)) ? 1 : 0;
    }
    case vst::host::kUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------

std::vector<float> StereoRender::interleaved() const
{
    // The length comes from left, so right must be at least as long. Left {1, 2} and right {3, 4}
    // give {1, 3, 2, 4}.
    std::vector<float> out(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

SequencePlayer::SequencePlayer(Plugin& plugin, std::vector<TimedMessage> messages)
    : plugin_(plugin),
      messages_(std::move(messages))
{
    // Stable, so messages with equal times keep the caller's order, such as a note-off listed
    // before a new note-on of the same key.
    std::stable_sort(messages_.begin(), messages_.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });
}

void SequencePlayer::renderTo(int64_t endFrame, StereoRender* out)
{
    const double rate = plugin_.sampleRate();
    const int block = plugin_.blockSize();
    // Written as a negation so that a NaN rate is refused too. An end already reached renders
    // nothing.
    if (!(rate > 0.0) || endFrame <= position_)
        return;
    if (out != nullptr) {
        const size_t size = out->left.size() + static_cast<size_t>(endFrame - position_);
        out->left.reserve(size);
        out->right.reserve(size);
    }
    left_.resize(static_cast<size_t>(block));
    right_.resize(static_cast<size_t>(block));
    while (position_ < endFrame) {
        // The last block is cut short: 1200 frames in blocks of 512 run as 512, 512 and 176.
        const int frames = static_cast<int>(std::min<int64_t>(block, endFrame - position_));
        blockMessages_.clear();
        while (next_ < messages_.size()) {
            // Negative times count as 0. At 48000 Hz, 0.25 s is frame 12000, which falls in the
            // block starting at 11776 with offset 224.
            const auto frame = static_cast<int64_t>(std::llround(std::max(0.0, messages_[next_].seconds) * rate));
            // A message exactly on the block's end belongs to the next one. Stopping here is right
            // because the list is sorted, and next_ keeps the place across renderTo calls.
            if (frame >= position_ + frames)
                break;
            // The rate is read anew in each renderTo, so after a change a frame can lie before
            // position_; such a message goes out at offset 0.
            blockMessages_.push_back(
                {static_cast<int>(std::max<int64_t>(0, frame - position_)), messages_[next_].bytes});
            ++next_;
        }
        // Sent before process, as the events apply to the block rendered next.
        if (!blockMessages_.empty())
            plugin_.sendMidi(blockMessages_);
        plugin_.process(left_.data(), right_.data(), frames);
        if (out != nullptr) {
            out->left.insert(out->left.end(), left_.begin(), left_.begin() + frames);
            out->right.insert(out->right.end(), right_.begin(), right_.begin() + frames);
        }
        position_ += frames;
    }
}

StereoRender renderSequence(Plugin& plugin, const std::vector<TimedMessage>& messages, double seconds)
{
    StereoRender out;
    if (!(seconds > 0.0))
        return out;
    // A new player counts from frame 0, while the plug-in keeps its own state. Neither calls
    // start, so the caller must have done it.
    SequencePlayer player(plugin, messages);
    player.renderTo(std::llround(seconds * plugin.sampleRate()), &out);
    return out;
}

std::vector<TimedMessage> builtInPhrase()
{
    // Two bars at 120 BPM: a rising arpeggio, then a held chord.
    std::vector<TimedMessage> m;
    auto note = [&](double at, double length, uint8_t key, uint8_t velocity) {
        // 0x90 is note-on and 0x80 note-off, both on the first channel. Each pair is pushed
        // together, out of time order across notes, and left to SequencePlayer to sort.
        m.push_back({at, {0x90, key, velocity}});
        m.push_back({at + length, {0x80, key, 0}});
    };
    const uint8_t arpeggio[] = {48, 52, 55, 60, 64, 67, 72, 67};
    // Notes start every 0.25 s and last 0.22 s, leaving a 0.03 s gap. The last one ends at 1.97 s,
    // just before the chord that sounds from 2.0 to 3.5 s.
    for (int i = 0; i < 8; ++i)
        note(0.25 * i, 0.22, arpeggio[i], 100);
    note(2.0, 1.5, 48, 90);
    note(2.0, 1.5, 55, 90);
    note(2.0, 1.5, 64, 90);
    note(2.0, 1.5, 69, 90);
    return m;
}

} // namespace vk::host
