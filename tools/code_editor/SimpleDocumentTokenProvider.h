#pragma once

#include "tools/code_editor/CoallescatedCodeDocumentListener.h"
#include "tools/code_editor/TokenCollection.h"

namespace mcl
{

/** The words already written in a document as autocomplete tokens (priority -100, grey, with
    the line of their first occurrence in the description), offered on every line.

    A word starts with a letter or "_" and goes on with letters, digits and "_"; words of 3 to
    59 characters are taken, each once, in order of first occurrence. A word that runs to the
    very end of the text, with nothing after it, is not taken (it is likely still being typed).

    Five seconds after the last edit the provider takes a copy of the document's text and asks
    its collection for a rebuild.

    Threads: the document, the timer and the edit callbacks belong to the message thread;
    collectTokens runs on the collection's rebuild thread and reads only the copy of the text,
    which the message thread replaces under `snapshotLock` (the rebuild never reads the
    document the message thread is editing).
*/
class SimpleDocumentTokenProvider : public TokenCollection::Provider,
                                    public CoallescatedCodeDocumentListener,
                                    public juce::Timer
{
public:
    static constexpr int rebuildDelayMs = 5000;
    static constexpr int minWordLength = 3;
    static constexpr int maxWordLength = 59;

    explicit SimpleDocumentTokenProvider (juce::CodeDocument& doc);
    ~SimpleDocumentTokenProvider() override;

    void collectTokens (TokenCollection::List& tokens) override;
    void codeChanged (bool inserted, int startIndex, int endIndex) override;
    void timerCallback() override;

    /** Copies the document's text for the next rebuild (message thread). */
    void takeSnapshot();

    /** The word tokens of a text, as described above (any thread). */
    static void addWordTokens (const juce::String& text, TokenCollection::List& tokens);

    /** The word tokens of a document (message thread: the popup's own scan). */
    static void addWordTokens (const juce::CodeDocument& doc, TokenCollection::List& tokens);

private:
    juce::SpinLock snapshotLock;
    juce::String snapshot;
};

} // namespace mcl
