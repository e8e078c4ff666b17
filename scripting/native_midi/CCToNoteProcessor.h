#pragma once

#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <atomic>

namespace quor
{

/** CC to note ("deprecated"): while a key is held, every controller event of the selected
    number plays the held key with the controller value as velocity and, unless "Bypass" is
    on, switches the owner sampler between the two round-robin groups of a pair: the first
    matching event after onInit selects group 2, then 2p + 1, 2p + 2 with a new pair p
    (never the previous one) drawn at every second event. Note-ons and note-offs of the key
    are swallowed; the controller events pass on.

    The pair is floor(r * groupCount / 2) for a random r in [0, 1), drawn again while it
    equals the last one. Only a group count of 3 or more offers two pairs: below that (1
    before the first control change, -1 without an owner synth, counted as 1) the one pair
    0 is kept instead of drawing forever. The redraw is bounded as well.

    With a sampler as owner the Sampler object reaches its round-robin groups: onInit turns
    the sampler's own cycling off, the Bypass button turns it on while bypassed, and each
    choice becomes the sampler's active group (a group above its count is refused there).
    Without one the choice only shows in getActiveGroup.

    Threads: onControl (any thread) stores the selected controller, the bypass state and the
    group count in atomics that the audio thread reads; the key and pair state and the
    random generator belong to the audio thread (onInit resets them while the processor is
    not processing).
*/
class CCToNoteProcessor : public HardcodedScriptProcessor
{
public:
    CCToNoteProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::ccToNote)

    /** The round-robin group chosen last (1-based), 0 before the first choice. Any thread. */
    int getActiveGroup() const noexcept { return activeGroup.load(); }

    /** The group count the draws use now (at least 1). Any thread. */
    int getGroupCount() const noexcept { return groupCount.load(); }

    /** Reseeds the pair draws (a reproducible sequence for tests and offline renders).
        Call while the processor is not processing. */
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    /** The most draws of one new pair before the next pair index is taken instead. */
    static constexpr int maxPairDraws = 64;

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    int drawPairIndex() noexcept;
    int readOwnerGroupCount() const;

    ScriptComponent* bypassButton = nullptr;
    ScriptComponent* ccSelector = nullptr;

    std::atomic<int> selectedController { 0 }, groupCount { 1 }, activeGroup { 0 };
    std::atomic<bool> bypassed { false };

    int currentNote = -1, pairIndex = 0, lastPairIndex = 0;
    bool pairToggle = false;
    juce::Random random;
};

} // namespace quor
