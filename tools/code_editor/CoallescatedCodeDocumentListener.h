#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace mcl
{

/** The listeners the code editor's classes keep on a juce::CodeDocument.

    A juce::CodeDocument does not tell how many listeners it has, yet an editor over a large
    document shared by many views needs that number (it then skips layout work while hidden),
    so every code-editor class adds and removes its code-document listener through these
    functions, which count them per document. A listener is added once however often it is
    registered. Note that a code document tells its listeners latest-added first.

    Message thread only (like the code document itself).
*/
struct CodeDocumentListeners
{
    /** Adds l to doc (unless it is already registered) and counts it. */
    static void add (juce::CodeDocument& doc, juce::CodeDocument::Listener* l);

    /** Removes l from doc and from the count; nothing when it was not registered. */
    static void remove (juce::CodeDocument& doc, juce::CodeDocument::Listener* l);

    /** Adds l again as the latest listener, so that it is told of changes first. */
    static void moveToFront (juce::CodeDocument& doc, juce::CodeDocument::Listener* l);

    /** The number of listeners registered on doc through add. */
    static int getNumListeners (const juce::CodeDocument& doc);
};

/** A code-document listener that receives insertions and deletions as one callback,
    codeChanged (inserted, start, end), with character indexes: the end of an insertion is its
    start plus the number of characters (code points, not bytes) inserted.

    It registers itself with the document on construction and removes itself on destruction,
    so the document must outlive it. Message thread only.
*/
class CoallescatedCodeDocumentListener : public juce::CodeDocument::Listener
{
public:
    explicit CoallescatedCodeDocumentListener (juce::CodeDocument& doc);
    ~CoallescatedCodeDocumentListener() override;

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    /** Called after every change; does nothing here. */
    virtual void codeChanged (bool inserted, int startIndex, int endIndex);

protected:
    juce::CodeDocument& lambdaDoc;

    JUCE_DECLARE_NON_COPYABLE (CoallescatedCodeDocumentListener)
};

/** A coalescing listener that hands every change to a function (empty: nothing happens). */
class LambdaCodeDocumentListener : public CoallescatedCodeDocumentListener
{
public:
    using CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener;

    void codeChanged (bool inserted, int startIndex, int endIndex) override;

    std::function<void (bool inserted, int startIndex, int endIndex)> callback;
};

} // namespace mcl
