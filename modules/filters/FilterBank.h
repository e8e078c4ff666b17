#pragma once

#include "dsp_library/filters/LadderSubType.h"
#include "dsp_library/filters/MoogFilterSubType.h"
#include "dsp_library/filters/MultiChannelFilter.h"
#include "dsp_library/filters/PhaseAllpassSubType.h"
#include "dsp_library/filters/RingmodFilterSubType.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "dsp_library/filters/StateVariableEqSubType.h"
#include "dsp_library/filters/StateVariableFilterSubType.h"
#include "dsp_library/filters/StaticBiquadSubType.h"

#include <atomic>
#include <memory>

namespace quor
{

/** The switchable filter of the filter effects: one array of filters of a single sub-type,
    either one filter for the whole signal (voice count 1, a monophonic bank) or one per
    voice (256 plus a spare for voices beyond the active count), replaced whenever the mode
    needs another sub-type or sub-mode. Frequency, gain, Q and the sample rate are kept here
    too, so a new array starts where the old one was.

    The 18 modes (FilterMode) map to a sub-type kind and a sub-mode. Two of them have no
    filter of their own: StateVariablePeak runs the state-variable equaliser's "Peak" (kind
    3), and LadderFourPoleHP keeps the filter that was running (hasFilterFor() tells the
    owner, which says so in its console); the display draws both as their names say.

    Threads: the audio thread renders and resets under the bank's spin lock; any other
    thread may change the mode and the parameters. A mode change builds and primes the new
    array outside the lock, swaps it in under the lock and deletes the old one after it,
    so a render always sees one complete array and never waits for a deletion. The
    parameter setters write into the array under the lock too, so they never touch an
    array that a mode change is deleting. The display fields are atomics written by the
    owner on the audio thread.
*/
class FilterBank
{
public:
    enum FilterMode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        ResoLow,
        StateVariableLP,
        StateVariableHP,
        MoogLP,
        OnePoleLowPass,
        OnePoleHighPass,
        StateVariablePeak,
        StateVariableNotch,
        StateVariableBandPass,
        Allpass,
        LadderFourPoleLP,
        LadderFourPoleHP,
        RingMod,
        numFilterModes
    };

    /** Sub-type kinds of the installed array (the bank's own numbering). */
    enum Kind
    {
        MoogKind = 0,
        LadderKind = 1,
        StateVariableKind = 2,
        StateVariableEqKind = 3,
        BiquadKind = 4,
        OnePoleKind = 5,
        AllpassKind = 6,
        RingModKind = 7,
        noKind = 9
    };

    static constexpr int maxVoices = 256;

    /** The parameter side of an array of filters of one sub-type. */
    struct InternalBankBase
    {
        explicit InternalBankBase (int kindIndex) noexcept : bankIndex (kindIndex) {}
        virtual ~InternalBankBase() = default;

        virtual void setSampleRate (double sampleRate) = 0;
        virtual void setMode (int mode) = 0;
        virtual void setSmoothingTime (double seconds) = 0;
        virtual void setFrequency (double f) = 0;
        virtual void setQ (double q) = 0;
        virtual void setGain (double gain) = 0;

        const int bankIndex;
    };

    /** One filter for all channels. */
    template <class T>
    struct InternalMonoBank : public InternalBankBase
    {
        explicit InternalMonoBank (int kindIndex) : InternalBankBase (kindIndex) {}

        void setSampleRate (double sampleRate) override { filter.setSampleRate (sampleRate); }
        void setMode (int mode) override { filter.setType (mode); }
        void setSmoothingTime (double seconds) override { filter.setSmoothingTime (seconds); }
        void setFrequency (double f) override { filter.setFrequency (f); }
        void setQ (double q) override { filter.setQ (q); }
        void setGain (double gain) override { filter.setGain (gain); }

        MultiChannelFilter<T> filter;
    };

    /** 256 voice filters and a spare; the setters reach the first numVoices of them. */
    template <class T>
    struct InternalPolyBank : public InternalBankBase
    {
        InternalPolyBank (int kindIndex, int voiceCount)
            : InternalBankBase (kindIndex),
              numVoices (juce::jlimit (0, maxVoices, voiceCount)),
              filters (std::make_unique<MultiChannelFilter<T>[]> ((size_t) maxVoices + 1))
        {
        }

        /** The voice's filter; the spare for an index that is negative or not active. */
        MultiChannelFilter<T>& getFilter (int voiceIndex) noexcept
        {
            return filters[(size_t) (juce::isPositiveAndBelow (voiceIndex, numVoices) ? voiceIndex : maxVoices)];
        }

        void setSampleRate (double sampleRate) override { forEach ([=] (auto& f) { f.setSampleRate (sampleRate); }); }
        void setMode (int mode) override { forEach ([=] (auto& f) { f.setType (mode); }); }
        void setSmoothingTime (double seconds) override { forEach ([=] (auto& f) { f.setSmoothingTime (seconds); }); }
        void setFrequency (double v) override { forEach ([=] (auto& f) { f.setFrequency (v); }); }
        void setQ (double v) override { forEach ([=] (auto& f) { f.setQ (v); }); }
        void setGain (double v) override { forEach ([=] (auto& f) { f.setGain (v); }); }

        const int numVoices;

    private:
        template <typename F>
        void forEach (F&& f)
        {
            for (int i = 0; i < numVoices; ++i)
                f (filters[(size_t) i]);
        }

        std::unique_ptr<MultiChannelFilter<T>[]> filters;
    };

    explicit FilterBank (int numVoices);
    ~FilterBank();

    /** Installs the mode's sub-type and sub-mode (nothing for the current mode). A value
        outside the 18 modes is stored and changes nothing else. */
    void setMode (int newMode);
    int getMode() const noexcept { return mode.load(); }

    /** Builds and swaps in a new array unless kind and sub-mode are the current ones. */
    void setType (int kind, int subMode);

    /** The kind and sub-mode a mode installs; false for a mode that has no filter of its
        own (LadderFourPoleHP and values outside the list). */
    static bool getKindForMode (int mode, int& kind, int& subMode) noexcept;
    static bool hasFilterFor (int mode) noexcept { int k, s; return getKindForMode (mode, k, s); }

    void setFrequency (double f);
    void setQ (double q);
    void setGain (float gain);
    void setSampleRate (double sampleRate);

    double getFrequency() const noexcept { return frequency; }
    double getQ() const noexcept { return q; }
    float getGain() const noexcept { return gain; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Clears the monophonic filter (smoothers to their targets, state zeroed). */
    void reset();

    /** Clears one voice's filter (the spare for an index beyond the active voices). */
    void resetVoice (int voiceIndex);

    /** Filters the request with the monophonic filter. */
    void renderMono (FilterRenderData& r);

    /** Filters the request with the filter of its voice index. */
    void renderPoly (FilterRenderData& r);

    /** The current mode's response at the display frequency, the stored Q, the display
        gain times the stored gain and the stored rate. */
    FilterDataObject::CoefficientSet getApproximateCoefficients() const;

    /** The display response of a mode: rate below 1 taken as 44100, frequency within 20 ...
        rate / 2, Q within 0.3 ... 8, gain within 0.01 ... 32; all zero beyond the 18 modes. */
    static FilterDataObject::CoefficientSet makeDisplayCoefficients (int mode, double sampleRate, double frequency, double q, double gain);

    int getCurrentKind() const noexcept { return currentKind; }
    int getCurrentSubMode() const noexcept { return currentSubMode; }
    int getNumVoices() const noexcept { return numVoices; }

    /** The installed array (for tests and for the owner's checks, not for rendering). */
    const InternalBankBase* getInternalBank() const noexcept { return array.get(); }

    /** Written by the owner while rendering, read by displays. */
    std::atomic<float> displayFrequency { 1.0f };
    std::atomic<float> displayGain { 1.0f };
    std::atomic<int> displayVoice { -1 };

private:
    class SpinLock;

    template <typename F>
    void withFilter (int voiceIndex, F&& f);

    std::unique_ptr<InternalBankBase> makeArray (int kind) const;

    std::atomic<int> lock { 0 };
    std::atomic<int> mode { numFilterModes };
    double frequency = 20000.0;
    float gain = 1.0f;
    double q = 1.0;
    double sampleRate = 44100.0;
    const int numVoices;
    int currentKind = noKind;
    int currentSubMode = -1;
    std::unique_ptr<InternalBankBase> array;

    JUCE_DECLARE_NON_COPYABLE (FilterBank)
};

} // namespace quor
