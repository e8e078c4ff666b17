#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** The engine's modal message, yes/no and name windows and its file choosers.

    Each kind goes through one replaceable function (setWindowFunction, setNameFunction,
    setChooserFunction), so that a host without a display, or a test, can answer them; by
    default a JUCE alert window or file chooser is run modally.
    Icon kinds: 0 information, 1 question, 2 warning, 3 error.

    Thread contract: a window opens on the message thread; called from another thread, a
    message or yes/no window takes the message-thread lock first and blocks until it is closed,
    while a name window or file chooser answers nothing (empty) at once. Never call from the
    audio thread.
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

    /** A name asked for: the window's title, its message and the text shown at first.
        Returns the entered text, empty when cancelled. */
    using NameFunction = std::function<juce::String (const juce::String& title, const juce::String& message,
                                                     const juce::String& preEnteredText)>;

    /** A window titled "Enter " + typeName (with a message) or "Enter name for " + typeName
        (without), a text field "Name", OK (Return) and "Cancel" (Escape); the text on OK,
        else empty. The default message is "Enter the unique Name for the " + typeName +
        ".\nCamelCase is recommended.". */
    static juce::String getCustomName (const juce::String& typeName, const juce::String& message = {},
                                       const juce::String& preEnteredText = {});

    static NameFunction setNameFunction (NameFunction f);

    /** What a file chooser is asked for. */
    struct ChooserRequest
    {
        enum class Mode { openFile, saveFile, chooseFolder };

        juce::String title;
        juce::File initialFile;
        juce::String pattern { "*" };
        Mode mode = Mode::openFile;
        bool warnAboutOverwriting = false;
    };

    /** Returns the chosen file, or an empty File when cancelled. */
    using ChooserFunction = std::function<juce::File (const ChooserRequest& request)>;

    /** Runs a native file chooser modally (message thread only; an empty File elsewhere). */
    static juce::File chooseFile (const ChooserRequest& request);

    static ChooserFunction setChooserFunction (ChooserFunction f);
};

} // namespace quor
