#include "scripting/processors/ScriptSnippetDocument.h"

namespace quor
{

namespace
{
/** The characters that never make a snippet differ from its empty form. */
bool isIgnoredBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isWhitespace (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** Reads a string or a code document one character at a time (0 at the end), so that
    the active check walks the text where it lies instead of copying it. */
struct StringCharacters
{
    explicit StringCharacters (const juce::String& s) : p (s.getCharPointer()) {}
    juce::juce_wchar next() noexcept { return p.isEmpty() ? 0 : p.getAndAdvance(); }
    juce::String::CharPointerType p;
};

struct DocumentCharacters
{
    explicit DocumentCharacters (const juce::CodeDocument& d) : it (d) {}
    juce::juce_wchar next() noexcept { return it.nextChar(); }
    juce::CodeDocument::Iterator it;
};

/** Whether a text holds code of its own: not only whitespace, and not the empty form with
    other blanks. It stops at the first character that decides, so a long script costs no
    more than its first differing characters, and nothing is allocated. */
template <typename Characters>
bool holdsOwnCode (Characters text, const juce::String& emptyText)
{
    {
        auto probe = text;
        auto first = probe.next();

        while (first != 0 && isWhitespace (first))
            first = probe.next();

        if (first == 0)
            return false;
    }

    StringCharacters empty (emptyText);
    auto c = text.next();
    auto e = empty.next();

    for (;;)
    {
        while (c != 0 && isIgnoredBlank (c))
            c = text.next();

        while (e != 0 && isIgnoredBlank (e))
            e = empty.next();

        if (c != e)
            return true;

        if (c == 0)
            return false;

        c = text.next();
        e = empty.next();
    }
}
} // namespace

ScriptSnippetDocument::ScriptSnippetDocument (const juce::Identifier& name, const juce::String& parameterNames)
    : callbackName (name)
{
    parameters = juce::StringArray::fromTokens (parameterNames, " ", "");
    parameters.removeEmptyStrings();
    numArgs = parameters.size();

    if (callbackName.toString() != "onInit")
        emptyText = "function " + callbackName.toString() + "(" + parameters.joinIntoString (", ") + ")\n{\n\t\n}\n";

    emptyText << " ";
    replaceAllContent (emptyText);
}

ScriptSnippetDocument::~ScriptSnippetDocument()
{
    notifier.cancelPendingUpdate();
}

juce::String ScriptSnippetDocument::getTextUnlocked() const
{
    if (! active.load())
        return emptyText;

    return pendingText.isNotEmpty() ? pendingText : getAllContent();
}

juce::String ScriptSnippetDocument::getSnippetText() const
{
    const juce::SpinLock::ScopedLockType sl (textLock);
    return getTextUnlocked();
}

void ScriptSnippetDocument::checkIfScriptActive()
{
    const juce::SpinLock::ScopedLockType sl (textLock);

    // The text that getSnippetText hands out while active: the pending text, else the content.
    active.store (pendingText.isNotEmpty() ? holdsOwnCode (StringCharacters (pendingText), emptyText)
                                           : holdsOwnCode (DocumentCharacters (*this), emptyText));
}

void ScriptSnippetDocument::replaceContent (const juce::String& newContent)
{
    {
        const juce::SpinLock::ScopedLockType sl (textLock);
        pendingText = {};
        replaceAllContent (newContent);
    }

    checkIfScriptActive();
}

void ScriptSnippetDocument::setPendingText (const juce::String& text)
{
    {
        const juce::SpinLock::ScopedLockType sl (textLock);
        pendingText = text;
    }

    checkIfScriptActive();
    notifier.triggerAsyncUpdate();
}

void ScriptSnippetDocument::Notifier::handleAsyncUpdate()
{
    juce::String text;

    {
        const juce::SpinLock::ScopedLockType sl (doc.textLock);
        std::swap (text, doc.pendingText);
        doc.replaceAllContent (text);
    }

    doc.checkIfScriptActive();
}

} // namespace quor
