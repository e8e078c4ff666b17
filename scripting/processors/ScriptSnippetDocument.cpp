#include "scripting/processors/ScriptSnippetDocument.h"

namespace quor
{

namespace
{
/** The characters that never make a snippet differ from its empty form. */
bool isLineBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** The characters of a text that holds nothing: the blanks above and the page breaks. */
bool isWhitespace (juce::juce_wchar c) noexcept
{
    return isLineBlank (c) || c == '\v' || c == '\f';
}

/** Reads a string or a code document one character at a time, so that the active check
    walks the text where it lies instead of copying it. next() answers false at the end:
    a character 0 inside the text (an overlong UTF-8 form decodes to it) is a character like
    any other, not the end. */
struct StringCharacters
{
    explicit StringCharacters (const juce::String& s) : p (s.getCharPointer()) {}

    bool next (juce::juce_wchar& c) noexcept
    {
        if (p.isEmpty())
            return false;

        c = p.getAndAdvance();
        return true;
    }

    juce::String::CharPointerType p;
};

/** A document cannot hold a character 0 (its lines end there): its iterator gives 0 at the end only. */
struct DocumentCharacters
{
    explicit DocumentCharacters (const juce::CodeDocument& d) : it (d) {}

    bool next (juce::juce_wchar& c) noexcept
    {
        c = it.nextChar();
        return c != 0;
    }

    juce::CodeDocument::Iterator it;
};

/** The next character that is not one the predicate skips; false at the end. */
template <typename Characters, typename Skipped>
bool nextKept (Characters& text, juce::juce_wchar& c, Skipped&& skipped)
{
    while (text.next (c))
        if (! skipped (c))
            return true;

    return false;
}

/** Whether a text holds code of its own: not only whitespace, and not the empty form with
    other blanks. It stops at the first character that decides, so a long script costs no
    more than its first differing characters, and nothing is allocated. */
template <typename Characters>
bool holdsOwnCode (Characters text, const juce::String& emptyText)
{
    juce::juce_wchar c = 0, e = 0;

    if (auto probe = text; ! nextKept (probe, c, isWhitespace))
        return false;

    StringCharacters empty (emptyText);

    for (;;)
    {
        const bool hasC = nextKept (text, c, isLineBlank);
        const bool hasE = nextKept (empty, e, isLineBlank);

        if (hasC != hasE || (hasC && c != e))
            return true;

        if (! hasC)
            return false;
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

juce::String ScriptSnippetDocument::getTextToSave() const
{
    const juce::SpinLock::ScopedLockType sl (textLock);
    auto text = pendingText.isNotEmpty() ? pendingText : getAllContent();
    juce::juce_wchar c = 0;

    if (auto chars = StringCharacters (text); emptyText.trim().isNotEmpty() && ! nextKept (chars, c, isWhitespace))
        return emptyText;

    return text;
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
