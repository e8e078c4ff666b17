#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** The engine's modal message and yes/no windows.

    Both go through one replaceable function (setWindowFunction), so that a host without a
    display, or a test, can answer them; by default a JUCE alert window is run modally.
    Icon kinds: 0 information, 1 question, 2 warning, 3 error.

    Thread contract: a window opens on the message thread; called from another thread, the
    caller takes the message-thread lock first and blocks until the window is closed. Never
    call from the audio thread.
*/
struct PresetHandler
{
    enum class WindowKind { message, yesNo };

    /** Shows the window and returns true for OK (a message window's result is ignored). */
    using WindowFunction = std::function<bool (WindowKind kind, const juce::String& title,
                                               const juce::String& message, int iconKind)>;

    static void showMessageWindow (const juce::String& title, const juce::String& message, int iconKind = 0);

    /** A window with OK and "Cancel": true for OK. */
    static bool showYesNoWindow (const juce::String& title, const juce::String& message, int iconKind = 1);

    /** Replaces the window function; an empty function restores the alert windows. Returns
        the previous one. Message thread. */
    static WindowFunction setWindowFunction (WindowFunction f);

    /** A reader of the file from the framework's basic formats or the engine's lossless
        format; null when none reads it. Any thread. */
    static std::unique_ptr<juce::AudioFormatReader> createAudioReader (const juce::File& file);
};

} // namespace quor
