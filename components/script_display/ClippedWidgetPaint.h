#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** How a script interface's widgets are painted inside their parent.

    JUCE paints a clipped child only after it walked all the siblings in front of it to cut
    out the opaque ones: one paint of a parent with n children costs n * n / 2 steps, which
    for an interface of thousands of widgets is most of its paint. A widget painted this way
    is marked "unclipped" for its parent (JUCE then skips that walk) and clips itself to its
    own bounds in a cached-image hook, so it draws exactly where a clipped child draws, and a
    full paint grows with the number of widgets. Opaque widgets in front are painted over
    instead of cut out.

    A component buffered to an image (setBufferedToImage) keeps JUCE's own cached image: that
    one draws only the component's bounds too. Message thread only.
*/
struct ClippedWidgetPaint
{
    /** Clips the widget to its bounds by itself from now on (not buffered to an image). */
    static void apply (juce::Component& widget);

    /** Buffers the widget to an image, or goes back to the self-clipped paint. */
    static void setBufferedToImage (juce::Component& widget, bool shouldBeBuffered);

    /** True when the widget is buffered to an image (JUCE's cached image, not the clip hook). */
    static bool isBufferedToImage (const juce::Component& widget);

    /** True when the widget clips itself this way. */
    static bool isApplied (const juce::Component& widget);
};

} // namespace quor
