#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ComplexDataUIBase.h"

namespace quor
{

/** The bridge between filters and the editors that draw their response.

    Every filter that reports to the object registers as a Broadcaster; whenever
    the object's event channel delivers a display-index event, the object first
    (as the first listener of its own channel) asks each broadcaster for its
    current coefficients, then the graphs hear the event and redraw. Filter data
    has no text form and is not stored.

    Threads: add/remove take the data lock's write side; counts and entry reads
    take its read side. The entry refresh runs on the thread delivering the event
    (the message thread for posted events) under the read side, so a broadcaster
    added or removed elsewhere never moves an entry under it. Broadcasters are held
    weakly: a destroyed filter reads as gone.
*/
class FilterDataObject : public ComplexDataUIBase,
                         public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FilterDataObject>;

    using CustomResponseFunction = double (*) (void* context, bool wantMagnitude, double normalisedFrequency);

    /** One biquad stage (normalised so that a0 is 1), applied numStages times, or
        a custom response. An all-zero set means no response is known yet. */
    struct CoefficientSet
    {
        juce::IIRCoefficients coefficients;
        int numStages = 0;
        void* customContext = nullptr;
        CustomResponseFunction customResponse = nullptr;

        CoefficientSet() { std::fill (std::begin (coefficients.coefficients), std::end (coefficients.coefficients), 0.0f); }
        bool isZero() const noexcept;
    };

    /** A filter that reports to filter data. Filters that compute their response
        answer providesCoefficients() with true and implement
        getApproximateCoefficients(); other broadcasters keep their last set. */
    struct Broadcaster
    {
        virtual ~Broadcaster() { masterReference.clear(); }

        virtual bool providesCoefficients() const { return false; }
        virtual CoefficientSet getApproximateCoefficients() const { return {}; }

        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
    };

    static constexpr int maxEntries = 256;

    FilterDataObject();
    ~FilterDataObject() override;

    bool fromBase64String (const juce::String&) override { return true; }
    juce::String toBase64String() const override { return {}; }

    /** Registers b with data (false when data is not filter data or b is already
        registered) and posts the new entry's index as a display-index event. */
    static bool addBroadcaster (Broadcaster* b, ComplexDataUIBase* data);

    /** Unregisters b (false when data is not filter data or b is not registered);
        the last entry takes the freed place. No event. */
    static bool removeBroadcaster (Broadcaster* b, ComplexDataUIBase* data);

    int getNumCoefficients() const;

    /** The entry's last set; a zero set for an index outside the entries. */
    CoefficientSet getCoefficients (int index) const;

    /** The position of b among the entries, or -1. */
    int indexOf (const Broadcaster* b) const;

    /** As indexOf, but -1 at once when the read side cannot be taken without waiting
        (the audio thread's form). */
    int indexOfWithoutWaiting (const Broadcaster* b) const noexcept;

    void setSampleRate (double sr) noexcept { sampleRate = sr; }
    double getSampleRate() const noexcept { return sampleRate; }

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

private:
    struct Entry
    {
        juce::WeakReference<Broadcaster> broadcaster;
        CoefficientSet set;
    };

    int indexOfUnlocked (const Broadcaster* b) const;

    Entry entries[maxEntries];
    int numEntries = 0;
    std::atomic<double> sampleRate { -1.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterDataObject)
};

} // namespace quor
