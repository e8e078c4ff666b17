#pragma once

#include "core/processors/ModulatorSynthVoice.h"

#include <array>
#include <vector>

namespace quor
{

class ModulatorSynthGroup;

/** The voice of a ModulatorSynthGroup.

    Every note of the group plays on one of these. It starts the voices of the group's child
    synths (one set per unison voice), renders them every block into its own voice buffer
    with the unison detune and stereo spread (or, in FM mode, lets the modulator's output
    bend the carrier's pitch), then applies the group's gain modulation and polyphonic
    effects. It ends in the block in which its last child voice ends.

    Bounds: the unison amount is capped at maxUnisonVoices, so every unison voice of one
    group voice has a slot of its own; a slot holds at most maxVoicesPerSlot child voices
    and a child voice that does not fit is not started. The FM signal and the carrier's pitch
    block are sized in prepareToPlay and a longer block renders nothing for FM.

    A child voice may end outside this voice's render (its synth's prepare at a new rate
    releases it, its synth may clear it) and then start again for another note: a slot keeps
    each voice's start count beside it, and a voice that no longer plays the note it was
    started for leaves the slot untouched, never rendered, stopped or cleared from here.

    Thread contract: start, stop, render, release and clear run on the audio thread under
    the main controller's audio lock. calculateBlock renders under the engine block's hold of
    it without calling it again; outside an engine block it only tries the lock and renders
    silence when another thread holds it.
    addChildSynth / removeChildSynth are called by the group's handler on the message or
    loading thread with the audio lock held; the child list is reserved for the group's
    eight children, so they do not allocate while it is held.
*/
class ModulatorSynthGroupVoice : public ModulatorSynthVoice
{
public:
    static constexpr int maxUnisonVoices = 16;
    static constexpr int maxVoicesPerSlot = 8;

    /** The pitch factor and gains of unison voice k of N. */
    struct UnisonFactors
    {
        float detuneFactor = 1.0f;
        float unisonGain = 1.0f;
        float spreadGainLeft = 1.0f;
        float spreadGainRight = 1.0f;
    };

    /** N below 2 gives all factors 1. Otherwise the unison position p = (k mod N) / (N - 1) x 2 - 1
        runs from -1 to +1; the detune is 2 ^ (p x detune x detuneMod / 12), at most the
        largest float, and the pan
        p x spread x spreadMod (limited to -1 ... 1) is a constant-power pan scaled so that
        the centre gives 1 on both sides. */
    static UnisonFactors computeUnisonFactors (int k, int numUnisonVoices, double detuneSemitones, float spread,
                                               float detuneModValue, float spreadModValue) noexcept;

    explicit ModulatorSynthGroupVoice (ModulatorSynthGroup* group);

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void calculateBlock (int startSample, int numSamples) override;
    void clearVoiceState() override;
    void checkRelease() override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Handler side, audio lock held: a new child takes part (inactive until a note starts). */
    void addChildSynth (ModulatorSynth* child);

    /** Handler side, audio lock held: the child's running voices are reset and it leaves the list. */
    void removeChildSynth (ModulatorSynth* child);

    /** Audio lock held: the child's running voices are reset and leave the slots (the child
        stays in the list), as before the child deletes its voices. */
    void resetChildVoices (ModulatorSynth& child);

    /** The child voices (not counting an FM modulator voice) that this voice holds. */
    int getNumChildVoices() const noexcept;

    /** Kills (with the kill fade) every child voice this voice holds. */
    void killChildVoices() noexcept;

    int getUnisonVoiceAmount() const noexcept { return unisonVoiceAmount; }

private:
    struct ChildEntry
    {
        ModulatorSynth* synth = nullptr;
        bool active = false;
    };

    struct Slot
    {
        std::array<ModulatorSynthVoice*, maxVoicesPerSlot> voices {};
        std::array<juce::uint32, maxVoicesPerSlot> starts {}; // each voice's start count when it was added
        int size = 0;

        bool add (ModulatorSynthVoice* v) noexcept;
        void removeAt (int index) noexcept;

        /** Whether the voice at the index still plays the note it was added for. */
        bool playsItsNote (int index) const noexcept;
    };

    ModulatorSynthGroup& getGroup() const noexcept;

    /** Whether modulatorVoice still plays the note it was started for. */
    bool holdsModulatorVoice() const noexcept;

    /** Forgets the modulator voice, clearing it first while it still plays this voice's note. */
    void releaseModulatorVoice();

    template <class F> void forEachChildToDrive (F&& f);

    void startChildVoices (ModulatorSynth* child, int k);
    void stopChildVoices (ModulatorSynth* child, int k);
    void resetSlot (int slotIndex);
    void applyPitch (ModulatorSynth* child, ModulatorSynthVoice* cv, const float* pitchData, int start, int n, float detune);
    void mixChildVoice (ModulatorSynthVoice* cv, int start, int n, float gainLeft, float gainRight, bool mono);
    void renderChildVoices (ModulatorSynth* child, int k, int start, int n, const float* pitchData, bool asCarrier);
    void renderNormal (int start, int n, const float* pitchData);
    void renderFm (int start, int n, const float* pitchData);

    std::array<Slot, maxUnisonVoices> unisonSlots;
    UnisonFactors factors;
    float detuneModValue = 1.0f;
    float spreadModValue = 1.0f;
    juce::Random random;
    int unisonVoiceAmount = 1;
    bool fmEnabledForVoice = false;
    ModulatorSynthVoice* modulatorVoice = nullptr;
    juce::uint32 modulatorVoiceStarts = 0;
    juce::Array<ChildEntry> childSynths;
    std::vector<float> fmSignal;
    std::vector<float> carrierPitch;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthGroupVoice)
};

} // namespace quor
