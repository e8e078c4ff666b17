#include "scripting/processors/ScriptSnippetDocument.h"

namespace quor
{

namespace
{
juce::String withoutWhitespace (const juce::String& s)
{
    return s.removeCharacters (" \t\n\r");
}

bool isOnlyWhitespace (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    }

    return true;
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

    active.store (true);
    const auto text = getTextUnlocked();

    if (isOnlyWhitespace (text) || withoutWhitespace (text) == withoutWhitespace (emptyText))
        active.store (false);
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
