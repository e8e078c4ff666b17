#pragma once

#include "HostedPlugin.h"

namespace quor::host
{

/** Throws HostError with the reason when the X display cannot be opened (none is named, or
    the one named is not there). The editor's window needs it: without it JUCE 7.0.5's
    embedding of the plug-in's window reads a display it never opened and the process
    crashes, so whatever opens the editor asks first. */
void requireXDisplay();

/** Opens the plug-in's editor in a window on the X display, lets it paint, and
    writes what the window shows of it as a PNG (EditorWindow). A hosted VST3 editor
    on Linux is a separate X window, so the picture is read from the display rather
    than from JUCE's component snapshot (which would be blank). With a signal file, the
    picture is taken once that file exists after the settle time (a caller that sets
    up the display first says when it is done), at most five minutes later. */
void writeEditorScreenshot (HostedPlugin& plugin, const juce::File& pngFile, int settleMilliseconds,
                            const juce::File& signalFile = {});

/** What the X display shows in the area (screen coordinates). */
juce::Image grabScreenArea (juce::Rectangle<int> area);

/** What the display shows of the window's area (screen coordinates) with no other window
    over it: a top-level window stacked above it is raised past first and the picture read
    again while one comes up meanwhile, for at most half a minute. For a display without the
    Composite extension (EditorWindow reads the window's own picture elsewhere). Message
    thread. */
juce::Image grabUncoveredArea (juce::Component& window, juce::Rectangle<int> area);

} // namespace quor::host
