#pragma once

#include "tools/simple_css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::simple_css
{

/** Records the pseudo-class state of styled elements and starts the transitions a change
    implies. Stand-in: it keeps the last state per component and starts nothing yet.
    Message thread only. */
class StateWatcher
{
public:
    void setPseudoState (juce::Component* c, StyleSheet::Ptr sheet, int stateFlags);

    /** The last state reported for the component, 0 when none. */
    int getPseudoState (juce::Component* c) const;

private:
    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        StyleSheet::Ptr sheet;
        int state = 0;
    };

    std::vector<Entry> entries;
};

} // namespace quor::simple_css
