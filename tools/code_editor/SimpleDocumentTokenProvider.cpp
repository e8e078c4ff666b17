/*
 * Turns the words of a code document into autocomplete tokens in two steps that meet in one
 * string. Each edit restarts a timer; its tick replaces the string with the current text and
 * requests a rebuild, and collectTokens later scans that copy. The scan keeps no state between
 * calls, so it can also run directly on a document.
 */
#include "tools/code_editor/SimpleDocumentTokenProvider.h"

#include <set>

namespace mcl
{

SimpleDocumentTokenProvider::SimpleDocumentTokenProvider (juce::CodeDocument& doc)
    : CoallescatedCodeDocumentListener (doc)
{
    takeSnapshot();
}

SimpleDocumentTokenProvider::~SimpleDocumentTokenProvider()
{
    stopTimer();
}

void SimpleDocumentTokenProvider::takeSnapshot()
{
    // The text is fetched before the lock is taken, so the lock covers only a swap of pointers;
    // the old string is released after the lock is.
    auto text = lambdaDoc.getAllContent();
    const juce::SpinLock::ScopedLockType sl (snapshotLock);
    snapshot.swapWith (text);
}

void SimpleDocumentTokenProvider::collectTokens (TokenCollection::List& tokens)
{
    juce::String text;

    {
        const juce::SpinLock::ScopedLockType sl (snapshotLock);
        text = snapshot; // shares the string's storage: no copy of the characters
    }

    addWordTokens (text, tokens);
}

void SimpleDocumentTokenProvider::codeChanged (bool, int, int)
{
    startTimer (rebuildDelayMs);
}

void SimpleDocumentTokenProvider::timerCallback()
{
    // A juce::Timer repeats until stopped. The copy must come before the request, or the rebuild
    // could scan the old text.
    stopTimer();
    takeSnapshot();
    requestRebuild();
}

void SimpleDocumentTokenProvider::addWordTokens (const juce::String& text, TokenCollection::List& tokens)
{
    std::set<juce::String> taken;
    juce::String word;
    int wordLength = 0;
    int line = 0;
    int wordLine = 0;

    auto endWord = [&]
    {
        if (wordLength >= minWordLength && wordLength <= maxWordLength && taken.insert (word).second)
        {
            auto* t = new TokenCollection::Token (word);
            t->priority = -100;
            t->colour = juce::Colour (0xff808080);
            t->description << "local token, first occurrence at `Line " << juce::String (wordLine + 1) << "`";
            tokens.add (t);
        }

        word = {};
        wordLength = 0;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A digit continues a word but can't start one: "x86" is one word, "2nd" leaves "nd",
        // which is too short.
        const bool extends = juce::CharacterFunctions::isLetter (c) || c == '_'
                             || (wordLength > 0 && juce::CharacterFunctions::isDigit (c));

        if (extends)
        {
            if (wordLength == 0)
                wordLine = line;

            // Longer words are never taken: stop storing their characters.
            if (wordLength <= maxWordLength)
                word += c;

            ++wordLength;
            continue;
        }

        endWord();

        // Line breaks as the code document counts them: "\n", "\r\n" and a lone "\r".
        if (c == '\n' || (c == '\r' && *p != '\n'))
            ++line;
    }
}

void SimpleDocumentTokenProvider::addWordTokens (const juce::CodeDocument& doc, TokenCollection::List& tokens)
{
    addWordTokens (doc.getAllContent(), tokens);
}

} // namespace mcl
