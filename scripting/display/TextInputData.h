#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting/content/ScriptingApiContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The line of text a script asks the user for (Content.showModalTextInput): made on the
    scripting thread from the script's properties and callback, shown as a juce::TextEditor
    over a widget of every shown interface on the message thread, and finished by Return
    (the callback gets true and the text), Escape or a focus loss (false and the text). Only
    the first of these calls back, once; the editor is gone afterwards.

    Properties (all optional): "parentComponent" (the component whose widget holds the
    editor; the interface itself when empty or unknown), "alignment" (a justification name,
    centred when unknown), "x", "y", "width", "height" (the editor's bounds in the parent;
    without a positive width and height the parent's width x 20 at the origin), "bgColour"
    (0x88000000), "textColour" (0xaaffffff; also the caret and, at alpha 0x80, the
    highlight), "fontName" (a custom typeface of the main controller, else a system font),
    "fontStyle" ("plain"), "fontSize" (13; without a "fontName" the default font at 14),
    "text" (the initial text, all selected).

    Threads: construction on the scripting thread; show, dismiss and the editor's key and
    focus events on the message thread; the script callback is queued for the scripting
    thread. The last reference may go on any thread (the content keeps the newest input and
    replaces it on the scripting thread), so the editor and its key handling live in a
    message-thread object of their own: its link back to this input is cut under a lock
    when this input goes, and a shown editor is then deleted on the message thread, without
    calling back and without waiting for the message thread.
*/
class TextInputData : public ScriptingApi::Content::TextInputDataBase,
                      public ControlledObject
{
public:
    TextInputData (ProcessorWithScriptingContent* processor, const juce::var& properties, const juce::var& callback);
    ~TextInputData() override;

    /** Builds the editor in the parent (replacing one this input showed before); nothing
        once finished. Message thread. */
    void show (juce::Component* parent) override;

    /** Closes a shown editor without calling back and marks the input finished. Message thread. */
    void dismiss() override;

    /** Return (true), Escape and focus loss (false): the first one closes the editor and
        queues the callback with (ok, text). Nothing before show or after finishing. */
    void finish (bool ok);

    /** The editor shown now, or null. Message thread. */
    juce::TextEditor* getEditor() const;

    juce::Justification getAlignment() const noexcept { return alignment; }

    static constexpr juce::uint32 defaultBgColour = 0x88000000;
    static constexpr juce::uint32 defaultTextColour = 0xaaffffff;
    static constexpr int defaultHeight = 20;

private:
    struct EditorHost;

    /** What finishing hands out of the lock: the closed editor and the queued call. */
    struct Finished
    {
        std::unique_ptr<juce::TextEditor> editor;
        std::unique_ptr<WeakCallbackHolder> callback;
        juce::var args[2];
    };

    Finished takeResult (bool ok);

    juce::Font createFont() const;

    juce::Justification alignment { juce::Justification::centred };
    juce::var properties;
    WeakCallbackHolder callback;
    std::shared_ptr<EditorHost> host;
};

} // namespace quor
