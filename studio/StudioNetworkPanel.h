#pragma once

#include "studio/StudioProject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor::studio
{

/** The network tab: a selector of the project's networks and the node graph editor (with its
    toolbar, node editors and popups) on the chosen one. Ctrl+S writes the shown network back
    to its file of DspNetworks/Networks (written whole, then moved over the old one).

    Thread contract: message thread only.
*/
class StudioNetworkPanel : public juce::Component,
                           private juce::KeyListener
{
public:
    explicit StudioNetworkPanel (StudioProject& project);
    ~StudioNetworkPanel() override;

    void showNetwork (int index);
    int getShownNetwork() const noexcept { return shown; }

    /** Saves the shown network to its file. */
    juce::Result save();

    /** Whether a network changed since it was opened or last saved (what the graph editor
        fills in as it first shows an unedited network is no change). */
    bool hasUnsavedChanges() const;

    juce::Component* getGraphWrapper() const noexcept { return wrapper.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    using juce::Component::keyPressed; // the component's own key handler stays in view
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    juce::String describe (int index) const;

    StudioProject& project;
    juce::ComboBox selector;
    std::unique_ptr<juce::Component> wrapper;
    int shown = -1;
    juce::Array<juce::String> savedStates;
};

} // namespace quor::studio
