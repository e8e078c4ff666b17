/*
 * Keeps its own list of listeners beside each document's, so that they can be counted, and funnels
 * the document's insert and delete callbacks into codeChanged. The listener base class joins the
 * list in its constructor and leaves it in its destructor, while the derived class forwards each
 * change to a function.
 */
#include "tools/code_editor/CoallescatedCodeDocumentListener.h"

#include <algorithm>
#include <map>
#include <vector>

namespace mcl
{

namespace
{
using ListenerLists = std::map<const juce::CodeDocument*, std::vector<juce::CodeDocument::Listener*>>;

ListenerLists& registered()
{
    static ListenerLists lists;
    return lists;
}
} // namespace

void CodeDocumentListeners::add (juce::CodeDocument& doc, juce::CodeDocument::Listener* l)
{
    auto& list = registered()[&doc];

    if (std::find (list.begin(), list.end(), l) != list.end())
        return;

    list.push_back (l);
    doc.addListener (l);
}

void CodeDocumentListeners::remove (juce::CodeDocument& doc, juce::CodeDocument::Listener* l)
{
    // Comes before the lookup, so a listener that was added to the document directly is detached
    // too.
    doc.removeListener (l);
    auto it = registered().find (&doc);

    if (it == registered().end())
        return;

    auto& list = it->second;
    list.erase (std::remove (list.begin(), list.end(), l), list.end());

    // Documents are keyed by address; dropping the empty entry leaves nothing behind for a later
    // document at the same address.
    if (list.empty())
        registered().erase (it);
}

void CodeDocumentListeners::moveToFront (juce::CodeDocument& doc, juce::CodeDocument::Listener* l)
{
    // The counted list is left alone, since only its size is reported and its order plays no part.
    doc.removeListener (l);
    doc.addListener (l);
}

int CodeDocumentListeners::getNumListeners (const juce::CodeDocument& doc)
{
    // Uses find because operator[] would create an empty entry for a document that is merely asked
    // about.
    auto it = registered().find (&doc);
    return it != registered().end() ? (int) it->second.size() : 0;
}

//==============================================================================
CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener (juce::CodeDocument& doc) : lambdaDoc (doc)
{
    CodeDocumentListeners::add (lambdaDoc, this);
}

CoallescatedCodeDocumentListener::~CoallescatedCodeDocumentListener()
{
    CodeDocumentListeners::remove (lambdaDoc, this);
}

void CoallescatedCodeDocumentListener::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    // Inserting "abc" at 10 reports the range 10 to 13, end exclusive.
    codeChanged (true, insertIndex, insertIndex + newText.length());
}

void CoallescatedCodeDocumentListener::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    codeChanged (false, startIndex, endIndex);
}

void CoallescatedCodeDocumentListener::codeChanged (bool, int, int) {}

void LambdaCodeDocumentListener::codeChanged (bool inserted, int startIndex, int endIndex)
{
    // Calling an empty std::function would throw, and the callback is empty until the owner
    // assigns it after construction.
    if (callback)
        callback (inserted, startIndex, endIndex);
}

} // namespace mcl
