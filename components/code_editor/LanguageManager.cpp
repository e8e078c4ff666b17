/*
 * Supplies the default language behaviour, namely folds, no inline hints and "//" comments, plus
 * the token providers for Faust. Comment detection reads the document, while toggling edits
 * through the editor at its carets.
 */
#include "components/code_editor/LanguageManager.h"

#include "components/code_editor/TextEditor.h"
#include "tools/code_editor/FaustLibraryTokenProvider.h"
#include "tools/code_editor/SimpleDocumentTokenProvider.h"

namespace mcl
{

FoldableLineRange::List LanguageManager::createFoldRanges (juce::CodeDocument& doc)
{
    return FoldRangeBuilders::createDefaultFoldRanges (doc, hashStartsLineComment);
}

void FaustLanguageManager::addTokenProviders (TokenCollection* collection)
{
    if (collection == nullptr)
        return;

    // Providers already present are not checked for, so a second call would add another pair.
    collection->addTokenProvider (new FaustLibraryTokenProvider());
    collection->addTokenProvider (new SimpleDocumentTokenProvider (doc));
}

bool LanguageManager::getInlineHints (juce::Array<InlineHint>&)
{
    return false;
}

bool LanguageManager::isLineCommented (TextDocument& doc, Selection s)
{
    using StopAt = TextDocument::StopAt;
    using Heading = TextDocument::Heading;

    for (auto* p : { &s.caret, &s.anchor })
    {
        doc.move (*p, StopAt::lineEnd, Heading::forwards);
        doc.move (*p, StopAt::lineIndent, Heading::backwards);
    }

    return doc.getSelectionContent (Selection (s.caret, { s.caret.x, s.caret.y + 2 })) == "//";
}

void LanguageManager::toggleLineComment (TextEditor& editor, bool add)
{
    if (add)
    {
        editor.insert ("//");
        return;
    }

    // Each call deletes one character per caret without looking at it, so the carets must already
    // stand before the slashes: "// x" becomes " x".
    editor.deleteCharacter (TextDocument::Heading::forwards);
    editor.deleteCharacter (TextDocument::Heading::forwards);
}

} // namespace mcl
