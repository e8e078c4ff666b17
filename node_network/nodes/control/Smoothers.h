#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/core/SmootherBase.h"
#include "node_network/nodes/control/ModeProperty.h"
#include "tools/audio/Smoother.h"

#include <array>
#include <atomic>
#include <cmath>

/** The value smoothers of the smoothed-parameter nodes. Each is stepped once per processing
    call (at the control rate, sample rate / block size) and reports one value per step.

    Thread contract: set, reset and the smoothing time come from the thread that sets the
    parameter; advance runs on the audio thread. The per-voice states are plain values that
    one side writes whole and the other reads (no lock), except the low pass's filter, which
    keeps its own spin lock. Which smoother a dynamic smoother uses changes only on the audio
    thread (see dynamic_base).
*/
namespace nodeflow::smoothers
{

/** What every smoother here adds to the base: its time and the enabled switch. */
struct timed_base : public base
{
    /** Stores the time (milliseconds) and applies it for the current control rate. */
    void setSmoothingTime (double milliseconds) override
    {
        smoothingTime.store (milliseconds);
        refreshSmoothingTime();
    }

    double getSmoothingTime() const noexcept { return smoothingTime.load(); }

    std::atomic<double> smoothingTime { 0.0 };
    std::atomic<bool> enabled { true };
};

//==============================================================================
/** "NoSmoothing": the value jumps to each target; one value for all voices. */
template <int NV>
struct no : public timed_base
{
    float get() const override { return value.load(); }
    void set (double x) override { value.store ((float) x); }
    float advance() override { return value.load(); }
    void reset() override {}
    void refreshSmoothingTime() override {}

    std::atomic<float> value { 0.0f };
};

//==============================================================================
/** "Linear Ramp": each target starts a ramp of round (time / (1000 / control rate)) steps
    from the current value (a new target during a ramp starts a full one again). advance
    returns the value before its step, so the first step shows one call later; the last
    step lands exactly on the target. Without steps (time 0, or not prepared) the value
    jumps. */
template <int NV>
struct linear_ramp : public timed_base
{
    /** The most steps a ramp takes (a time far above the range would overflow an int). */
    static constexpr double maxSteps = 1 << 30;

    struct State
    {
        double value = 0.0, target = 0.0, delta = 0.0, stepsInverse = 0.0;
        int numSteps = 0, stepsLeft = 0;
    };

    void prepare (PlaybackSpecs specs) override
    {
        state.prepare (specs);
        base::prepare (specs);
    }

    void refreshSmoothingTime() override
    {
        const auto rate = getControlRate();
        const auto time = smoothingTime.load();
        int steps = 0;

        if (rate > 0.0 && time > 0.0)
            steps = (int) std::round (juce::jmin (maxSteps, time / (1000.0 / rate)));

        state.forEachCurrent ([steps] (State& s) {
            s.numSteps = steps;
            s.stepsInverse = steps > 0 ? 1.0 / (double) steps : 0.0;
        });
    }

    void set (double x) override
    {
        state.forEachCurrent ([x] (State& s) {
            if (s.numSteps == 0)
            {
                s.value = s.target = x;
                s.delta = 0.0;
            }
            else
            {
                s.target = x;
                s.delta = (x - s.value) * s.stepsInverse;
            }

            s.stepsLeft = s.numSteps;
        });
    }

    float advance() override
    {
        auto& s = state.get();

        if (! enabled.load (std::memory_order_relaxed))
            return (float) s.target;

        const auto before = s.value;

        if (s.stepsLeft > 0)
            s.value = --s.stepsLeft == 0 ? s.target : s.value + s.delta;

        return (float) before;
    }

    float get() const override
    {
        const auto& s = state.get();
        return (float) (enabled.load() ? s.value : s.target);
    }

    void reset() override
    {
        state.forEachCurrent ([] (State& s) {
            s.value = s.target;
            s.stepsLeft = 0;
            s.delta = 0.0;
        });
    }

    PerVoiceData<State, NV> state;
};

//==============================================================================
/** "Low Pass": a one-pole filter (quor::Smoother at the control rate) runs towards each
    target until it is within 0.001 of it; from then on the exact target is returned. */
template <int NV>
struct low_pass : public timed_base
{
    static constexpr float threshold = 0.001f;

    struct State
    {
        bool smoothing = false;
        float value = 0.0f, target = 0.0f;
        quor::Smoother filter;
    };

    void prepare (PlaybackSpecs specs) override
    {
        state.prepare (specs);
        base::prepare (specs);
    }

    void refreshSmoothingTime() override
    {
        const auto rate = getControlRate();
        const auto time = (float) smoothingTime.load();

        state.forEachCurrent ([rate, time] (State& s) {
            s.filter.prepareToPlay (rate);
            s.filter.setSmoothingTime (time);
        });
    }

    void set (double x) override
    {
        const auto v = (float) x;

        state.forEachCurrent ([v] (State& s) {
            if (v != s.target)
            {
                s.target = v;
                s.smoothing = v != s.value;
            }
        });
    }

    float advance() override
    {
        auto& s = state.get();

        if (! enabled.load (std::memory_order_relaxed) || ! s.smoothing)
            return s.target;

        const auto y = s.filter.smooth (s.target);
        s.smoothing = ! (std::abs (y - s.target) < threshold);
        s.value = y;
        return y;
    }

    float get() const override { return state.get().value; }

    void reset() override
    {
        state.forEachCurrent ([] (State& s) {
            s.value = s.target;
            s.smoothing = false;
            s.filter.resetToValue (s.target);
        });
    }

    PerVoiceData<State, NV> state;
};

//==============================================================================
/** The smoother whose algorithm the node property "Mode" picks ("NoSmoothing",
    "Linear Ramp", "Low Pass"; any other text is "Linear Ramp"). It keeps the last target
    and the last value it produced, and a changed flag for its editor.

    A mode change is published as a pending index; the audio thread takes it at its next
    advance (the new smoother gets the time and the last target and jumps to it), so the
    smoother in use never changes under a running step. Before the first processing call
    (at initialise) the mode is taken at once. */
struct dynamic_base : public timed_base
{
    static const juce::StringArray& getModeNames()
    {
        static const juce::StringArray names { "NoSmoothing", "Linear Ramp", "Low Pass" };
        return names;
    }

    static constexpr int noPendingMode = -1;

    virtual void initialise (NodeBase* n) = 0;

    /** Publishes the mode for the next advance. */
    virtual void setMode (int index) { pendingMode.store (index); }

    float get() const override { return value.load(); }

    ModeIndexProperty mode { "Linear Ramp", getModeNames(), 1, 1 };
    std::atomic<double> lastTarget { 0.0 };
    std::atomic<float> value { 0.0f };
    std::atomic<int> changed { 0 };
    std::atomic<int> pendingMode { noPendingMode };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};

template <int NV>
struct dynamic : public dynamic_base
{
    dynamic() { active.store (&rampSmoother); }
    ~dynamic() override { masterReference.clear(); }

    void initialise (NodeBase* n) override
    {
        mode.initialise (n, [this] (int index) { setMode (index); });
        applyPendingMode(); // no audio runs yet: the stored mode applies at once
    }

    void set (double x) override
    {
        // Target first, then the smoother: a mode switch on the audio thread reads them in
        // the opposite order, so at least one of the two sides hands the new target over.
        lastTarget.store (x);
        active.load()->set (x);
    }

    void reset() override { active.load()->reset(); }

    float advance() override
    {
        applyPendingMode();

        if (! enabled.load (std::memory_order_relaxed))
            return value.load (std::memory_order_relaxed);

        const auto y = active.load (std::memory_order_relaxed)->advance();

        if (y != value.load (std::memory_order_relaxed))
        {
            value.store (y, std::memory_order_relaxed);
            changed.store (1, std::memory_order_relaxed);
        }

        return y;
    }

    void prepare (PlaybackSpecs specs) override
    {
        base::prepare (specs);

        for (auto* s : getSmoothers())
            s->prepare (specs);
    }

    void refreshSmoothingTime() override
    {
        auto* s = active.load();
        const auto time = smoothingTime.load();

        if (s->getSmoothingTime() != time)
            s->setSmoothingTime (time);
    }

    timed_base& getActiveSmoother() noexcept { return *active.load(); }

    /** Takes a published mode: the new smoother gets the time and the last target and jumps
        to it. */
    void applyPendingMode()
    {
        const auto index = pendingMode.exchange (noPendingMode);

        if (index == noPendingMode)
            return;

        auto* s = getSmoothers()[(size_t) juce::jlimit (0, 2, index)];
        active.store (s);
        refreshSmoothingTime();
        s->set (lastTarget.load());
        s->reset();
    }

    std::array<timed_base*, 3> getSmoothers() noexcept { return { &noSmoother, &rampSmoother, &lowPassSmoother }; }

    no<NV> noSmoother;
    linear_ramp<NV> rampSmoother;
    low_pass<NV> lowPassSmoother;
    std::atomic<timed_base*> active { nullptr };
};

} // namespace nodeflow::smoothers
