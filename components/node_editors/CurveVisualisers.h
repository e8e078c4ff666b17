#pragma once

#include "components/node_graph/NodeBoxExtras.h"
#include "node_network/data/DynamicDataHolder.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"

namespace nodeflow
{

/** The curve displays of signal nodes: each tick rebuilds the paths from the node's current
    parameters (see simple_visualiser). Values that are not finite (or denormal) are drawn as
    0. 100 x 60 unless said otherwise.

    Thread contract: the message thread only. */
namespace fx
{
/** "bitcrush": the quantisation staircase of a ramp at the node's bit depth ("Mode" DC or
    Bipolar, which rounds towards zero). */
struct bitcrush_editor : public simple_visualiser
{
    using simple_visualiser::simple_visualiser;
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater) { return new bitcrush_editor (updater); }
    static void buildPath (double bitDepth, bool bipolar, juce::Path& p);
    void rebuildPath (juce::Path& p) override;
};

/** "sampleandhold": a sine held for trunc(Counter / 10) samples at a time. */
struct sampleandhold_editor : public simple_visualiser
{
    using simple_visualiser::simple_visualiser;
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater) { return new sampleandhold_editor (updater); }
    static void buildPath (double counter, juce::Path& p);
    void rebuildPath (juce::Path& p) override;
};

/** "phase_delay": the sine shifted by half a period plus up to 49 % by the frequency, over
    the unshifted sine dashed. */
struct phase_delay_editor : public simple_visualiser
{
    using simple_visualiser::simple_visualiser;
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater) { return new phase_delay_editor (updater); }
    /** The shift in points (0 .. 49) of a frequency. */
    static int getOffset (double frequency);
    static void buildPaths (double frequency, juce::Path& main, juce::Path& reference);
    void rebuildPath (juce::Path& p) override;
};

/** "reverb": eight nested rectangles of the damping, width and size. */
struct reverb_editor : public simple_visualiser
{
    using simple_visualiser::simple_visualiser;
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater) { return new reverb_editor (updater); }
    static void buildPath (double damping, double width, double size, juce::Path& p);
    void rebuildPath (juce::Path& p) override;
};
} // namespace fx

namespace math
{
/** "map": the input span joined to the output span, with their centre line dashed. 256 x 100. */
struct map_editor : public simple_visualiser
{
    explicit map_editor (quor::PooledUIUpdater* updater);
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater) { return new map_editor (updater); }
    void rebuildPath (juce::Path& p) override;
};
} // namespace math

namespace dynamics
{
/** The editor of an "updown_comp" node: its transfer curve (over the diagonal, with a grid), a
    gain meter right of it and the drag handle. 358 x 330.

    The meter takes the largest level of the node's display buffer (channel 0, its first
    1323 samples or as many as the buffer holds) and falls by 0.97 per tick.

    Thread contract: the message thread only; the buffer is read under its read lock. */
class updown_editor : public NodeflowExtraComponent<data::pimpl::dynamic_base>
{
public:
    static constexpr int meterLength = 1323;

    /** The transfer curve of the node's thresholds, ratios and knee. */
    struct viz : public simple_visualiser
    {
        using simple_visualiser::simple_visualiser;
        /** The curve for the parameters (LowThreshold, LowRatio, HighThreshold, HighRatio, Knee). */
        static void buildPaths (const double (&parameters)[5], juce::Path& main, juce::Path& reference, juce::Path& grid);
        void rebuildPath (juce::Path& p) override;
    };

    updown_editor (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The largest absolute sample of channel 0 over the first 1323 samples of the buffer (all
        of a shorter one), limited to 0..1; 0 for no buffer or non-finite samples. */
    static float readPeak (const juce::AudioBuffer<float>& buffer);

    float getMeterValue() const noexcept { return meterValue; }
    viz& getVisualiser() noexcept { return visualiser; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    viz visualiser;
    ModulationSourceBaseComponent dragger;
    float meterValue = 0.0f;
};
} // namespace dynamics

} // namespace nodeflow
