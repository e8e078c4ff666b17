/*
 * Runs one of several filter types behind a single interface and lets the type change between
 * renders. A mode is looked up as a kind and sub-mode, setType builds and primes a matching array,
 * and the swap happens under a spin lock that the parameter setters, resets and renders also take.
 * The array is held through a base pointer, so currentKind and numVoices together tell withFilter
 * which concrete class to cast to. The display response is worked out from the mode and stored
 * parameters without touching the array.
 */
#include "modules/filters/FilterBank.h"

#include <thread>

namespace quor
{

/** The bank's lock: swap 0 for 1; after a failed first try, 20 more tries, then the thread
    yields between tries until the swap succeeds. Held for one render, reset, setter call
    or pointer swap. */
class FilterBank::SpinLock
{
public:
    // Not re-entrant: a thread that already holds the lock would spin here forever, so code
    // running under it must not call another locking method.
    explicit SpinLock (std::atomic<int>& l) noexcept : lock (l)
    {
        for (int attempt = 0; ! tryTake(); ++attempt)
            if (attempt > 20)
                std::this_thread::yield();
    }

    ~SpinLock() { lock.store (0, std::memory_order_release); }

private:
    bool tryTake() noexcept
    {
        // Set afresh for each try, since a failed exchange overwrites it with the value it found.
        // Acquire pairs with the release in the destructor, so the new holder sees the array as
        // the last one left it.
        int expected = 0;
        return lock.compare_exchange_weak (expected, 1, std::memory_order_acquire);
    }

    std::atomic<int>& lock;
};

namespace
{
/** Calls f with a null pointer of the kind's sub-type (to name the type). */
template <typename F>
void withSubType (int kind, F&& f)
{
    // The null pointer just carries a type and must not be dereferenced. A kind outside the list
    // leaves f uncalled, which makes makeArray return null.
    switch (kind)
    {
        case FilterBank::MoogKind:            f ((MoogFilterSubType*) nullptr); break;
        case FilterBank::LadderKind:          f ((LadderSubType*) nullptr); break;
        case FilterBank::StateVariableKind:   f ((StateVariableFilterSubType*) nullptr); break;
        case FilterBank::StateVariableEqKind: f ((StateVariableEqSubType*) nullptr); break;
        case FilterBank::BiquadKind:          f ((StaticBiquadSubType*) nullptr); break;
        case FilterBank::OnePoleKind:         f ((SimpleOnePoleSubType*) nullptr); break;
        case FilterBank::AllpassKind:         f ((PhaseAllpassSubType*) nullptr); break;
        case FilterBank::RingModKind:         f ((RingmodFilterSubType*) nullptr); break;
        default: break;
    }
}
} // namespace

FilterBank::FilterBank (int voiceCount)
    : numVoices (voiceCount)
{
    mode = StateVariableLP;
    // Has to come before setSampleRate, which writes through array. currentKind starts as noKind,
    // so this call is not taken for a repeat.
    setType (StateVariableKind, 0);
    setSampleRate (44100.0);
}

FilterBank::~FilterBank() = default;

bool FilterBank::getKindForMode (int m, int& kind, int& subMode) noexcept
{
    // Rows follow the order of FilterMode, so both must change together. StateVariableNotch is 12
    // and gives sub-mode 3, while StateVariableBandPass is 13 and gives 2.
    static constexpr int table[numFilterModes][2] = {
        { BiquadKind, 0 }, { BiquadKind, 1 }, { BiquadKind, 2 }, { BiquadKind, 3 }, { BiquadKind, 4 }, { BiquadKind, 5 },
        { StateVariableKind, 0 }, { StateVariableKind, 1 }, { MoogKind, 0 }, { OnePoleKind, 0 }, { OnePoleKind, 1 },
        { StateVariableEqKind, StateVariableEqSubType::Peak }, { StateVariableKind, 3 }, { StateVariableKind, 2 },
        { AllpassKind, 0 }, { LadderKind, 0 }, { noKind, -1 }, { RingModKind, 0 },
    };

    if (! juce::isPositiveAndBelow (m, (int) numFilterModes) || table[m][0] == noKind)
        return false;

    kind = table[m][0];
    subMode = table[m][1];
    return true;
}

void FilterBank::setMode (int newMode)
{
    if (newMode == mode.load())
        return;

    // Stored even when the mode has no filter, so getMode and the display follow the request while
    // the old filter stays. Going from MoogLP to LadderFourPoleHP and back therefore builds
    // nothing.
    mode = newMode;
    int kind = 0, subMode = 0;

    if (getKindForMode (newMode, kind, subMode))
        setType (kind, subMode);
}

std::unique_ptr<FilterBank::InternalBankBase> FilterBank::makeArray (int kind) const
{
    std::unique_ptr<InternalBankBase> made;

    withSubType (kind, [&] (auto* typeTag)
    {
        using T = std::remove_pointer_t<decltype (typeTag)>;

        if (numVoices == 1)
            made = std::make_unique<InternalMonoBank<T>> (kind);
        else
            made = std::make_unique<InternalPolyBank<T>> (kind, numVoices);
    });

    return made;
}

void FilterBank::setType (int kind, int subMode)
{
    if (kind == currentKind && subMode == currentSubMode)
        return;

    auto newArray = makeArray (kind);

    if (newArray == nullptr)
        return;

    newArray->setMode (subMode);
    newArray->setFrequency (frequency);
    newArray->setGain ((double) gain);
    newArray->setQ (q);
    newArray->setSampleRate (sampleRate);

    {
        const SpinLock sl (lock);
        // Changed under the same lock as the pointer because withFilter picks its cast from the
        // kind; a kind that did not match the array would make the cast invalid.
        currentKind = kind;
        currentSubMode = subMode;
        std::swap (array, newArray);
    }

    // newArray now holds the old filters: deleted here, after the lock is released.
}

void FilterBank::setFrequency (double f)
{
    // This copy primes the next array in setType.
    frequency = f;
    const SpinLock sl (lock);
    array->setFrequency (f);
}

void FilterBank::setQ (double newQ)
{
    q = newQ;
    const SpinLock sl (lock);
    array->setQ (newQ);
}

void FilterBank::setGain (float newGain)
{
    gain = newGain;
    const SpinLock sl (lock);
    array->setGain ((double) newGain);
}

void FilterBank::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    const SpinLock sl (lock);
    array->setSampleRate (newSampleRate);
}

// The caller must hold the lock until f returns, as a swap in between would let the array be
// deleted under it.
template <typename F>
void FilterBank::withFilter (int voiceIndex, F&& f)
{
    withSubType (currentKind, [&] (auto* typeTag)
    {
        using T = std::remove_pointer_t<decltype (typeTag)>;

        // The kind names the sub-type and the voice count the bank class (see makeArray).
        if (numVoices == 1)
            f (static_cast<InternalMonoBank<T>*> (array.get())->filter);
        else
            f (static_cast<InternalPolyBank<T>*> (array.get())->getFilter (voiceIndex));
    });
}

void FilterBank::reset()
{
    const SpinLock sl (lock);
    // A bank with several voices maps -1 to its spare filter, so the voices' own filters keep
    // their state; resetVoice clears those.
    withFilter (-1, [] (auto& filter) { filter.reset(); });
}

void FilterBank::resetVoice (int voiceIndex)
{
    const SpinLock sl (lock);
    withFilter (voiceIndex, [] (auto& filter) { filter.reset(); });
}

void FilterBank::renderMono (FilterRenderData& r)
{
    const SpinLock sl (lock);
    withFilter (-1, [&] (auto& filter) { filter.render (r); });
}

void FilterBank::renderPoly (FilterRenderData& r)
{
    const SpinLock sl (lock);
    withFilter (r.voiceIndex, [&] (auto& filter) { filter.render (r); });
}

FilterDataObject::CoefficientSet FilterBank::getApproximateCoefficients() const
{
    return makeDisplayCoefficients (mode.load(), sampleRate, (double) displayFrequency.load(), q, (double) (displayGain.load() * gain));
}

FilterDataObject::CoefficientSet FilterBank::makeDisplayCoefficients (int m, double fs, double f, double q, double g)
{
    FilterDataObject::CoefficientSet set;

    if (! juce::isPositiveAndBelow (m, (int) numFilterModes))
        return set;

    // A NaN rate fails the comparison and also becomes 44100. At that rate a frequency of 30000 is
    // drawn at 22050, and a Q of 20 at 8.
    fs = fs >= 1.0 ? fs : 44100.0;
    f = juce::jlimit (20.0, fs / 2.0, std::isfinite (f) ? f : 20.0);
    q = juce::jlimit (0.3, 8.0, std::isfinite (q) ? q : 1.0);
    const float gf = (float) juce::jlimit (0.01, 32.0, std::isfinite (g) ? g : 1.0);
    const double flat = juce::MathConstants<double>::sqrt2 / 2.0;

    using C = juce::IIRCoefficients;
    set.numStages = 1;

    switch (m)
    {
        // LowPass and both one-pole modes are drawn with the fixed Q of about 0.707 and ignore q,
        // while the ladder modes double it, up to 16.
        case LowPass: case OnePoleLowPass:             set.coefficients = C::makeLowPass (fs, f, flat); break;
        case HighPass: case StateVariableHP:           set.coefficients = C::makeHighPass (fs, f, q); break;
        case LowShelf:                                 set.coefficients = C::makeLowShelf (fs, f, q, gf); break;
        case HighShelf:                                set.coefficients = C::makeHighShelf (fs, f, q, gf); break;
        case Peak: case StateVariablePeak:             set.coefficients = C::makePeakFilter (fs, f, q, gf); break;
        case ResoLow: case StateVariableLP: case MoogLP: set.coefficients = C::makeLowPass (fs, f, q); break;
        case OnePoleHighPass:                          set.coefficients = C::makeHighPass (fs, f, flat); break;
        case StateVariableNotch:                       set.coefficients = C::makeNotchFilter (fs, f, q); break;
        case StateVariableBandPass:                    set.coefficients = C::makeBandPass (fs, f, q); break;
        case Allpass: case RingMod:                    set.coefficients = C::makeAllPass (fs, f, q); break;
        case LadderFourPoleLP:                         set.coefficients = C::makeLowPass (fs, f, 2.0 * q); break;
        case LadderFourPoleHP:                         set.coefficients = C::makeHighPass (fs, f, 2.0 * q); break;
        default: break;
    }

    return set;
}

} // namespace quor
