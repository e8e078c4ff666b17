#pragma once

#include "tools/events/LambdaBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The mouse cursor a script panel asks for: a standard cursor, or a custom path drawn in a
    colour with its hit point (normalised 0..1 in the path's bounds). Starts as the normal
    system cursor without a path. */
struct MouseCursorInfo
{
    MouseCursorInfo() = default;
    explicit MouseCursorInfo (juce::MouseCursor::StandardCursorType t) : defaultCursorType (t) {}
    MouseCursorInfo (const juce::Path& p, juce::Colour c, juce::Point<float> hit) : path (p), colour (c), hitPoint (hit) {}

    /** A custom cursor (the path rendered 24 x 24) when a path is set, else the standard one. */
    juce::MouseCursor toMouseCursor() const;

    bool operator== (const MouseCursorInfo& other) const
    {
        return defaultCursorType == other.defaultCursorType && path == other.path && colour == other.colour
               && hitPoint == other.hitPoint;
    }

    juce::MouseCursor::StandardCursorType defaultCursorType = juce::MouseCursor::NormalCursor;
    juce::Path path;
    juce::Colour colour = juce::Colours::white;
    juce::Point<float> hitPoint;
};

/** The broadcasters every script component owns, and the handlers its widget registers.
    Thread contract: values may be sent from any thread as LambdaBroadcaster allows; the
    handlers are registered on the message thread and run there for asynchronous sends. */
struct ScriptComponentBroadcasters
{
    /** (show, milliseconds): fade the widget in, or out and hide it. */
    LambdaBroadcaster<bool, int> fadeBroadcaster;

    /** A repaint request of the widget. */
    LambdaBroadcaster<bool> repaintBroadcaster;

    /** Registers the fade handler (no call at once): true fades the widget in over the time;
        false animates a showing widget to transparent when the time is above 0, and hides it
        in any case. */
    void attachFadeHandler (juce::Component& widget);

    /** Registers the refresh handler (no call at once): repaints the widget. */
    void attachRefreshHandler (juce::Component& widget);
};

/** The broadcaster of a script panel's mouse cursor. */
struct ScriptPanelBroadcasters
{
    LambdaBroadcaster<MouseCursorInfo> cursorBroadcaster;

    /** Registers the panel wrapper's cursor handler and calls it at once, so a widget made
        after the script set a cursor shows it. */
    void attachCursorHandler (juce::Component& widget);
};

/** The broadcaster of a script viewport's position (x, y). */
struct ScriptViewportBroadcasters
{
    LambdaBroadcaster<double, double> positionBroadcaster;

    /** Registers the viewport wrapper's handler and calls it at once with the last two values:
        the view moves to that position (in pixels). */
    void attachPositionHandler (juce::Viewport& viewport);
};

/** The content's interface size: always sent asynchronously (the values are stored at once,
    the listeners run later on the message thread). */
struct ScriptContentSizeBroadcaster
{
    LambdaBroadcaster<int, int> sizeBroadcaster;

    void sendInterfaceSize (int width, int height) { sizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height); }
};

} // namespace quor
