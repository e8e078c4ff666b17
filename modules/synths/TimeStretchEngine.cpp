/*
 * Supplies the one engine createTimeStretchEngine can hand out, which records the channel count
 * and source rate passed to configure and reports them through its getters.
 */
#include "modules/synths/TimeStretchEngine.h"

namespace quor
{

namespace
{
/** Stand-in for the "signalsmith" engine: it keeps its configuration and stretches
    nothing (the player renders the loop). */
class StandInStretchEngine : public TimeStretchEngine
{
public:
    juce::String getName() const override { return defaultEngineName; }

    bool configure (int newNumChannels, double newRate) override
    {
        // The first call for 2 channels at 44100 returns true and counts 1; repeating it returns
        // false and leaves the count alone.
        if (newNumChannels == numChannels && newRate == sourceRate)
            return false;

        numChannels = newNumChannels;
        sourceRate = newRate;
        ++numConfigurations;
        return true;
    }

    int getNumChannels() const noexcept override { return numChannels; }
    double getSourceSampleRate() const noexcept override { return sourceRate; }
    int getNumConfigurations() const noexcept override { return numConfigurations; }

private:
    int numChannels = 0;
    double sourceRate = 0.0;
    int numConfigurations = 0;
};
} // namespace

std::unique_ptr<TimeStretchEngine> createTimeStretchEngine (const juce::String& name)
{
    // Names are compared exactly, so a different spelling yields null.
    if (name.isEmpty() || name == TimeStretchEngine::defaultEngineName)
        return std::make_unique<StandInStretchEngine>();

    return nullptr;
}

} // namespace quor
