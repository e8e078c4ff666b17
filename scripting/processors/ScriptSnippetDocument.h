#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** The code of one callback of a script processor ("onInit", "onNoteOn" ...), with the
    callback's parameter names and the text of its empty form.

    A snippet is `active` when it holds code of its own: not only blanks, and not its empty
    form with different whitespace. Every callback dispatch tests it, and each compilation
    recomputes it (checkIfScriptActive).

    Threads: the document itself belongs to the message thread (editors) and to whoever
    restores the script while the audio is suspended; getSnippetText and the pending text are
    guarded by a spin lock, since the scripting thread reads the text while it compiles.
    setPendingText may be called from any thread: the text replaces the document content on
    the message thread.
*/
class ScriptSnippetDocument : public juce::CodeDocument
{
public:
    /** The parameters are one string with the names separated by single blanks. */
    ScriptSnippetDocument (const juce::Identifier& callbackName, const juce::String& parameterNames = {});
    ~ScriptSnippetDocument();

    const juce::Identifier& getCallbackName() const noexcept { return callbackName; }
    int getNumArgs() const noexcept { return numArgs; }
    const juce::StringArray& getParameterNames() const noexcept { return parameters; }
    const juce::String& getEmptyText() const noexcept { return emptyText; }

    bool isSnippetEmpty() const noexcept { return ! active.load(); }

    /** "function <name>(": the header that starts this callback's block in a joined script. */
    juce::String getHeader() const { return "function " + callbackName.toString() + "("; }

    /** The text to compile: the pending text or the content while active, else the empty text. */
    juce::String getSnippetText() const;

    /** The text a joined script keeps: the pending text or the content as it is, byte for byte,
        active or not, so that splitting a script and joining it again gives the same text.
        A callback emptied to blanks gives its empty form, which keeps its header. */
    juce::String getTextToSave() const;

    /** Recomputes the active flag from the current text. */
    void checkIfScriptActive();

    /** Replaces the whole content (and recomputes the active flag). Message thread, or with
        the audio suspended. */
    void replaceContent (const juce::String& newContent);

    /** Any thread: the text is compiled from now on and replaces the content on the message thread. */
    void setPendingText (const juce::String& text);

private:
    struct Notifier : public juce::AsyncUpdater
    {
        explicit Notifier (ScriptSnippetDocument& d) : doc (d) {}
        void handleAsyncUpdate() override;
        ScriptSnippetDocument& doc;
    };

    juce::String getTextUnlocked() const;

    mutable juce::SpinLock textLock;
    Notifier notifier { *this };
    juce::String pendingText;
    const juce::Identifier callbackName;
    juce::StringArray parameters;
    int numArgs = 0;
    juce::String emptyText;
    std::atomic<bool> active { false };

    JUCE_DECLARE_NON_COPYABLE (ScriptSnippetDocument)
};

} // namespace quor
