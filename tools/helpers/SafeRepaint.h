#pragma once

#include "tools/events/CallOnMessageThreadSafe.h"

namespace quor
{

/** Repaints the whole component from any thread (but the audio thread): at once on the
    message thread, otherwise posted and skipped when the component is gone by then (see
    callOnMessageThreadSafe for the weak-reference holder). */
inline void safeRepaint (juce::Component* component)
{
    callOnMessageThreadSafe (component, [] (juce::Component& c) { c.repaint(); });
}

} // namespace quor
