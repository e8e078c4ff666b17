#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quor
{

class ControlledObject;
class MainController;
class Processor;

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

    /** Whether a window can be shown: a display is named and JUCE found a screen on it. Without
        one (a headless host, a render from a console) the default windows are not made, since
        JUCE's windows need a screen to lay themselves out on: a message or question goes to the
        log and is answered no, a name window gives an empty text, a chooser no file. The
        replaceable functions are still called. Message thread, or under its lock. */
    static bool canShowWindows();

    //==============================================================================
    // The current controller and the look of alert windows

    /** The main controller that alert windows belong to: the most recently constructed one
        (its constructor sets it, its destructor clears it unless another one took over).
        Any thread (an atomic pointer). */
    static void setCurrentMainController (MainController* mc) noexcept;
    static MainController* getCurrentMainController() noexcept;

    /** Clears the current controller when it is mc. */
    static void releaseCurrentMainController (MainController* mc) noexcept;

    /** Makes the look-and-feel of one alert window for the current controller (null when
        there is none): the interface script's look when that controller holds one, else
        the plain alert look. The widgets fill it in at start-up. */
    using AlertLookAndFeelFactory = std::unique_ptr<juce::LookAndFeel> (*) (MainController* current);
    static void setAlertLookAndFeelFactory (AlertLookAndFeelFactory f) noexcept;

    /** A new look-and-feel for an alert window, owned by the caller (JUCE's own look when no
        factory was filled in). Message thread. */
    static std::unique_ptr<juce::LookAndFeel> createAlertWindowLookAndFeel();

    /** A message window to show later: its title, text and icon kind. */
    struct PendingMessage
    {
        juce::String title, message;
        int iconKind = 0;

        void show() const { showMessageWindow (title, message, iconKind); }
    };

    /** A yes/no window (warning icon) when the caller is the message thread or holds its
        lock; any other caller gets yes without a window. */
    static bool askYesNoOnMessageThread (const juce::String& title, const juce::String& message);

    //==============================================================================
    // Preset utilities

    /** The tree in JUCE's binary form, compressed as one zlib stream (deflate level 9,
        15-bit window, zlib header). An invalid tree is written as the empty type with no
        properties and no children, which reads back as an invalid tree. */
    static juce::MemoryBlock compressValueTree (const juce::ValueTree& tree);

    /** compressValueTree into the file, through a hidden sibling that then replaces it: a
        failure (a full disk, a read-only folder) keeps the old file and is reported. */
    static juce::Result writeValueTreeCompressed (const juce::ValueTree& tree, const juce::File& file);

    /** Gives the modules of the module's child chains (for a synth chain or group: of each
        synth in it, recursively) ids that are unique in the module tree, made from their
        current ids (makeUniqueProcessorId), in tree order. Message thread. */
    static void setUniqueIdsForChildren (Processor* module);

    /** Marks the object's controller as changed (MainController::setChanged); nothing for null. */
    static void markMainControllerChanged (ControlledObject* object) noexcept;

    //==============================================================================
    // Interface checks

    /** Runs the checks of an interface script's controls (plug-in parameter ids, meta
        parameters) on a script processor; the scripting layer fills it in at start-up. */
    using InterfaceCheck = juce::Result (*) (Processor& interfaceProcessor);
    static void setInterfaceCheck (InterfaceCheck check) noexcept;

    /** The checks' result; a failure without the scripting layer. Tool threads only (the
        meta parameter check waits for control callbacks). */
    static juce::Result checkInterface (Processor& interfaceProcessor);
};

} // namespace quor
