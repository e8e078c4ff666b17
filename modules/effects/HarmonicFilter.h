#pragma once

#include "core/processors/MonophonicEffectProcessor.h"
#include "core/processors/SliderPackProcessor.h"
#include "core/processors/VoiceEffectProcessor.h"
#include "modules/effects/EffectMath.h"
#include "modules/effects/HarmonicPeakFilterBank.h"

#include <array>
#include <atomic>
#include <vector>

namespace quor
{

/** What the two harmonic filters share: three slider packs of band gains (-24 ... 24 dB,
    step 0.1, one slider per band) and the four attributes.

    Packs: 0 the gains at crossfade 0 ("LeftSliderPackData"), 1 the gains at crossfade 1
    ("RightSliderPackData"), 2 the crossfaded gains shown to the user (not stored).

    Attributes: 0 "NumFilterBands", a selector 1 ... 5 for 1, 2, 4, 8 or 16 bands (any
    other value, NaN included, gives 0 bands: the packs keep their size, as packs refuse
    counts below 1, but no band gain follows them any more); 1 "QFactor" (values of 0 or
    less are ignored: they would divide by zero); 2 "Crossfade" (stored as "CrossfadeValue";
    the mix uses it limited to 0 ... 1); 3 "SemiToneTranspose" (stored as
    "SemitoneTranspose"; whole semitones). Non-finite values are ignored. Band gains are
    limited to the packs' range before they reach a bank.

    Thread contract: attribute setters run on the message or script thread and publish
    atomics; the owners apply a new band count and Q to their banks on the audio thread
    (next block or note). Pack 2 is written by the Crossfade setter and, per chunk, by the
    audio thread, which posts a deferred event (no lock, no allocation).
*/
class BaseHarmonicFilter : public SliderPackProcessor
{
public:
    enum Parameters
    {
        NumFilterBands = 0,
        QFactor,
        Crossfade,
        SemiToneTranspose,
        numParameters
    };

    enum Packs { PackA = 0, PackB, MixedPack, numPacks };

    static constexpr float minGainDb = -24.0f, maxGainDb = 24.0f;

    explicit BaseHarmonicFilter (MainController* mc);
    ~BaseHarmonicFilter() override;

    /** Stores c and writes B[i] c + A[i] (1 - c) into pack 2 for every slider of pack 0
        (deferred change event when a value changed). */
    virtual void setCrossfadeValue (double c);

    /** The band count of a selector s = 0 ... 4 (1, 2, 4, 8, 16); 0 for any other. */
    static int getBandCountForSelector (int selector) noexcept;

    /** 440 x 2^((n + t - 69) / 12) with t = the event's transpose + transposeSemitones as a
        signed 8-bit sum, times the event's detune factor. */
    static double getNoteFrequency (const QuorEvent& noteOn, int transposeSemitones) noexcept;

    int getNumBands() const noexcept { return numBands.load(); }
    double getCrossfadeValue() const noexcept { return crossfadeValue.load(); }

protected:
    /** The attribute readings and setters both modules share. */
    float getHarmonicAttribute (int index) const;
    void setHarmonicAttribute (int index, float value);

    /** "NumFilterBands", "QFactor", "SemitoneTranspose", the two packs' texts and
        "CrossfadeValue". */
    void saveHarmonicState (juce::ValueTree& v) const;

    /** The order of the save; missing numbers restore as 0, a missing or refused pack text
        leaves the pack (a refused one is logged by the pack). */
    void restoreHarmonicState (const juce::ValueTree& v);

    /** The first 16 values of packs 0 and 1, each read under one pass of its data lock. */
    struct BandGainSource
    {
        std::array<float, HarmonicPeakFilterBank::maxBands> a {}, b {};
        int numA = 0, numB = 0;
    };

    void readGainPacks (BandGainSource& source) const noexcept;

    /** Pack 2 from the packs' values (see setCrossfadeValue). */
    void writeMixedPack (const BandGainSource& source, double c);

    /** Gives the bank each band's crossfaded gain (bands below the band count, pack 0's
        size and the bank's active count). Audio thread. */
    void updateBandGains (HarmonicPeakFilterBank& bank, const BandGainSource& source, float c) const noexcept;

    /** One chunk of a bank: the crossfade's pack 2 (when the chunk is the shown one), the
        band gains, the filtering. */
    void processChunk (HarmonicPeakFilterBank& bank, float c, bool isShown, juce::AudioBuffer<float>& buffer, int startSample,
                       int numSamples);

    /** The Crossfade attribute, or the chain's value when the chain is active. */
    float getCrossfadeFor (const BufferedModulatorChain& chain, int startSample) const noexcept;

    /** Applies a band count published since the last call to every bank (audio thread). */
    void applyPendingBandCount (HarmonicPeakFilterBank* banks, int numBanks) noexcept;

    /** Clears a bank's states and tunes it for the note (audio thread). */
    void tuneForNote (HarmonicPeakFilterBank& bank, const QuorEvent& noteOn) const noexcept;

    static bool isChainActive (const BufferedModulatorChain& chain) noexcept;

private:
    void setNumFilterBands (int selector);

    std::atomic<int> selectorValue { 1 };  // the attribute value, 1-based
    std::atomic<int> numBands { 1 };
    std::atomic<int> bandCountGeneration { 1 };
    int appliedBandCountGeneration = 0;     // audio thread
    std::atomic<double> qFactor { 12.0 };
    std::atomic<double> crossfadeValue { 0.5 };
    std::atomic<int> semitoneTranspose { 0 };
};

/** One harmonic filter module over its effect family (per voice or on the whole signal):
    the base's attributes, chain 0 "X-Fade Modulation" (gain mode, editor state
    "XFadeChainShown") as the only child, answered for any child index, a tail, never
    suspended on silence, and the family's state followed by the harmonic state. */
template <class EffectBase>
class HarmonicFilterModule : public EffectBase,
                             public BaseHarmonicFilter
{
public:
    float getAttribute (int index) const override { return getHarmonicAttribute (index); }
    void setAttributeDirect (int index, float value) override { setHarmonicAttribute (index, value); }

    int getNumInternalChains() const override { return 1; }
    int getNumChildProcessors() const override { return 1; }
    Processor* getChildProcessor (int) override { return this->getModulationChain (0)->getChain(); }
    const Processor* getChildProcessor (int) const override { return this->getModulationChain (0)->getChain(); }

    bool hasTail() const override { return true; }
    bool isSuspendedOnSilence() const override { return false; }

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

protected:
    /** The family's own arguments follow the id (the voice count, or none). */
    template <typename... FamilyArgs>
    HarmonicFilterModule (MainController* mc, const juce::String& id, FamilyArgs... familyArgs)
        : EffectBase (mc, id, familyArgs...),
          BaseHarmonicFilter (mc)
    {
        addCrossfadeChain();
    }

private:
    void addCrossfadeChain();
};

// Defined with the filters' code; no other file instantiates them.
extern template class HarmonicFilterModule<VoiceEffectProcessor>;
extern template class HarmonicFilterModule<MonophonicEffectProcessor>;

/** "HarmonicFilter": a bank of peaks per voice, tuned to that voice's note at its start.

    Voice banks: one per voice (at most 256) and a spare for higher voice indices. Chain 0
    "X-Fade Modulation" (gain mode) moves the crossfade per voice; the voice the chain shows
    writes pack 2.

    Thread contract: as the base; voice calls run on the audio thread under the audio lock.
*/
class HarmonicFilter : public HarmonicFilterModule<VoiceEffectProcessor>
{
public:
    static constexpr const char* typeId = "HarmonicFilter";

    HarmonicFilter (MainController* mc, const juce::String& id, int numVoices);
    ~HarmonicFilter() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Harmonic Filter"; }
    juce::String getDescription() const override
    {
        return "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note";
    }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

    void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void startVoice (int voiceIndex, const QuorEvent& e) override;
    void stopVoice (int voiceIndex) override;
    void resetVoice (int voiceIndex) override;

    /** The voice's bank (the spare one for an index outside the voices). */
    HarmonicPeakFilterBank& getBank (int voiceIndex) noexcept;
    int getNumBanks() const noexcept { return (int) banks.size(); }

private:
    std::vector<HarmonicPeakFilterBank> banks; // voices + spare, sized at construction
};

/** "HarmonicFilterMono": one bank on the whole signal, tuned to the last started note.
    The chain's monophonic value moves the crossfade; pack 2 follows every chunk. */
class HarmonicMonophonicFilter : public HarmonicFilterModule<MonophonicEffectProcessor>
{
public:
    static constexpr const char* typeId = "HarmonicFilterMono";

    HarmonicMonophonicFilter (MainController* mc, const juce::String& id);
    ~HarmonicMonophonicFilter() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Harmonic Filter Monophonic"; }
    juce::String getDescription() const override
    {
        return "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note";
    }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void startMonophonicVoice (const QuorEvent& noteOn) override;
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    HarmonicPeakFilterBank& getBank() noexcept { return bank; }

private:
    HarmonicPeakFilterBank bank;
};

} // namespace quor
