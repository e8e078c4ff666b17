#pragma once

#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/nodes/control/TimingNodes.h"

namespace nodeflow::control
{

/** The editor of a "tempo_sync" node, itself the node's drag handle: a tempo icon, the
    duration as "N ms" and a dot that is on for one period and off for the next. 200 x 40.

    Thread contract: the message thread only; the node's state arrives as a whole copy. */
class TempoDisplay : public ModulationSourceBaseComponent
{
public:
    TempoDisplay (tempo_sync_base* node, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The duration truncated to an integer and " ms". */
    juce::String getText() const;

    double getDuration() const noexcept { return duration; }
    bool isBlinkOn() const noexcept { return blink; }
    tempo_sync_base* getNode() const { return node.get(); }

    /** One tick at the time (milliseconds counter); the timer passes the current time. */
    void tick (juce::uint32 now);

    void timerCallback() override { tick (juce::Time::getMillisecondCounter()); }
    void paint (juce::Graphics& g) override;

private:
    juce::WeakReference<tempo_sync_base> node;
    double duration = 0.0;
    bool blink = false;
    juce::uint32 lastToggle = 0;
};

/** The editor of a "transport" or "ppq" node: a play or stop icon for the engine's clock
    (found through the nearest enclosing controlled object) and the drag handle. 128 x 32.

    Thread contract: the message thread only; the clock's state is its atomic. */
class TransportDisplay : public juce::Component,
                         public quor::PooledUIUpdater::SimpleTimer
{
public:
    explicit TransportDisplay (quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater) { return new TransportDisplay (updater); }

    bool isPlaying() const noexcept { return playing; }
    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    ModulationSourceBaseComponent& getDragger() noexcept { return dragger; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ModulationSourceBaseComponent dragger;
    bool playing = false;
    juce::Rectangle<float> iconArea;
};

} // namespace nodeflow::control
