#pragma once
// The unit codes of display values. A module's set-one operation stores a
// parameter word and reports the value that the editor's value bubble shows
// for it, with one of these codes; the code travels beside the value through
// the kernel-to-GUI records to `moduleValueReported`, and says how the bubble
// formats the value (after the parameter's name).
#include <cstdint>

namespace vk {

enum DisplayUnit : int32_t {
    kUnitDecibel = 0, // "%d db": a level in dB, its integer part
    kUnitHertz = 1, // "%.2f Hz"
    kUnitBpm = 2, // "%d bpm": a tempo, its integer part
    kUnitSyncRatio = 3, // a tempo-sync division: "Stopped" (0), "Tempo" (1), "Tempo * n" (n > 1), "Tempo / n" (-n)
    kUnitNumber = 4, // "%f"
    kUnitMilliseconds = 5, // "%d ms": a time, its integer part
    kUnitSemitones = 6, // "%+d semitone": its integer part
    kUnitSelector = 7, // "%f": a selector word's value
    kUnitSwitch = 8, // "%f": a switch word's value
    kUnitPercent = 9, // "%d%%": the value's integer part (already in percent)
    kUnitDegrees = 10, // "%d deg"
    // A word that a type reports nothing for: where the type writes a report
    // at all, it writes value 0 with this code (which reads as 0 dB).
    kUnitNone = 0,
};

} // namespace vk
