#pragma once
// The relay between the framework's VST wrapper and the host's callback:
// every call the plug-in makes to the host goes through it, and it decides
// on which thread the host gets each one.
//
// The host calls the instance on threads of its own: its GUI or editor
// thread (dispatcher calls, effEditIdle among them), its process threads
// (processReplacing) and any thread for setParameter and getParameter. The
// plug-in also runs a thread of its own (the framework's message thread on
// Linux, which runs the plug-in's messages while the host's editor idle does
// not) and worker threads. A host expects its callback only from a thread it
// called the plug-in on, so:
//
// - Reports (a parameter's value, audioMasterAutomate; the begin and the end
//   of an edit, audioMasterBeginEdit / audioMasterEndEdit) go to the host
//   only inside the calls it makes from its GUI side for the editor (the
//   editor's calls, effIdle: MusE and Qtractor take reports on their GUI
//   thread only, and MusE crashes on one made while it sets the instance
//   up). A report made elsewhere (the plug-in's own threads, the
//   audio thread) waits in the instance's HostCallQueue for the start of
//   the next such call.
// - For the hosts that answer "Linux Audio Systems" to
//   audioMasterGetVendorString (Ardour and the hosts built on its code) every
//   report waits for the start of the next audio block, whatever thread made
//   it: such a host may write an automation lane inside the callback, and
//   that needs state that only its process threads have (its editor thread
//   and its GUI thread lack it, and it dies there).
// - A request to resize the editor's window made on a thread of the
//   plug-in's own is answered as granted at once (the framework then sizes
//   its own window) and reaches the host at the start of its next editor
//   idle call (effEditIdle).
// - A value report carries what the instance holds when it reaches the host
//   (what getParameter answers then), not what it held when it was made: a
//   report that waited may be older than a set or a restore made since.
//   One whose value the host already has (what it read back after it set the
//   parameter, was told, or read when the instance was made or a state
//   restored) is not sent, so a republish after a load reports only what
//   changed, the patch loaded while the instance is made reports nothing
//   whenever its load's notice comes, and what the host set or restored is
//   never reported back.
// - A restore by the host (effSetChunk) reports no value: every host reads
//   the values anew or sets its own after it, and Qtractor takes each report
//   as an edit of the project. Values waiting from before it are dropped;
//   Qtractor is asked to read every value again (audioMasterUpdateDisplay),
//   which it does without marking the project modified. The plug-in has no
//   programs: effSetProgram changes nothing and is no restore.
// Every other call (queries such as audioMasterGetTime or audioMasterCanDo)
// goes to the host at once, on the thread that makes it.
namespace vk::vst2 {
#include "platform/vst2/pluginterfaces/vst2.x/aeffectx.h"
}

namespace vk::plugin::relay {

// What the wrapper is given as the host's callback while it makes an
// instance: it reaches the host of the entry call being made on this thread.
// Until creationDone, a report made for an instance without a record (the
// one being made) is dropped.
vst2::audioMasterCallback callbackForWrapper(vst2::audioMasterCallback host);
// The entry call is over (the instance exists and is attached, or failed).
void creationDone();

// After the wrapper made `effect` for `host`: claims the instance's record,
// puts the relay's process and parameter functions in front of the
// wrapper's, asks the host's vendor and notes every parameter's value as
// the host will read it. An instance that finds no free record talks to its
// host directly, as the wrapper would.
void attach(vst2::AEffect* effect, vst2::audioMasterCallback host);
// After effClose returned: nothing calls for the instance any more.
void detach(vst2::AEffect* effect);

// Marks the calling thread as inside a host call to the instance while it
// lives (the dispatcher makes one for every call it forwards), and first
// hands the host what waits for such a call.
class HostCallScope {
public:
    HostCallScope(vst2::AEffect* effect, vst2::vst_int32_t opcode);
    // After a restore (effSetChunk): see above.
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    vst2::AEffect* effect_;
    vst2::vst_int32_t opcode_;
    const vst2::AEffect* previousGuiCall_;
};

} // namespace vk::plugin::relay
