#pragma once

#include "tools/complex_data/MultiChannelAudioBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The zones of an audio-file slot's multi-sample set: one rounded rectangle per sample over
    128 keys (x) and 128 velocities (y, loud at the top), in white at alpha 0x80 on a black
    field at alpha 0x80, inset by 3 pixels. A double click empties the slot's set.

    Message thread only. The slot is held weakly; its events (any but display moves) rebuild
    the zones, posted to the message thread when they come from another.
*/
class SimpleSampleMapDisplay : public juce::Component,
                               public ComplexDataUIBase::EditorBase,
                               public ComplexDataUIUpdaterBase::EventListener
{
public:
    SimpleSampleMapDisplay();
    ~SimpleSampleMapDisplay() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    MultiChannelAudioBuffer* getSlot() const { return dynamic_cast<MultiChannelAudioBuffer*> (slot.get()); }

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var) override;

    /** Copies the slot's set and rebuilds the zone path. */
    void rebuildMap();

    const juce::Path& getZonePath() const noexcept { return zones; }
    juce::Rectangle<float> getZoneArea() const noexcept { return area; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::WeakReference<ComplexDataUIBase> slot;
    juce::Rectangle<float> area;
    juce::Path zones;
};

} // namespace quor
