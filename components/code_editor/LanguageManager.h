#pragma once

#include "tools/code_editor/FoldRangeBuilders.h"
#include "tools/code_editor/TextDocument.h"
#include "tools/code_editor/TokenCollection.h"

namespace mcl
{
class TextEditor;

/** The description of one editor language: the identifier that selects the token collection
    editors of the language share, the token providers that fill it, the foldable ranges of
    the text (braces, strings and C-style comments unless the language says otherwise), the
    label the fold map shows for a range, inline hints to paint and line comments. An editor
    owns at most one (TextEditor::setLanguageManager). Message thread only.
*/
class LanguageManager
{
public:
    /** A text drawn after a position of the text (line, column zero-based). */
    struct InlineHint
    {
        int line = 0;
        int column = 0;
        juce::String text;
    };

    virtual ~LanguageManager() = default;

    /** The top-level foldable ranges of the text, each holding its nested ranges: here the
        brace, string and block-comment ranges (FoldRangeBuilders::createDefaultFoldRanges). */
    virtual FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc);

    /** Editors whose languages give the same identifier share one token collection. */
    virtual juce::Identifier getLanguageId() const { return "Text"; }

    /** Rewrites a range's first line into the label the fold map shows; unchanged here. */
    virtual void adjustFoldLabel (juce::String& text) { juce::ignoreUnused (text); }

    /** Adds the language's token providers to a collection that has none yet; none here. */
    virtual void addTokenProviders (TokenCollection* collection) { juce::ignoreUnused (collection); }

    /** Fills hints and returns true when there are some to paint; nothing here. */
    virtual bool getInlineHints (juce::Array<InlineHint>& hints);

    /** True when the first non-blank characters of the selection's last line are "//". */
    virtual bool isLineCommented (TextDocument& doc, Selection s);

    /** Adds "//" at every caret (add), or deletes the two characters after every caret. */
    virtual void toggleLineComment (TextEditor& editor, bool add);

    /** In the default fold builder, "#" comments out the rest of its line. */
    bool hashStartsLineComment = false;
};

/** Markdown: heading and fence folds, headings labelled without their "#". */
class MarkdownLanguageManager : public LanguageManager
{
public:
    FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override { return FoldRangeBuilders::createMarkdownFoldRanges (doc); }
    juce::Identifier getLanguageId() const override { return "Markdown"; }
    void adjustFoldLabel (juce::String& text) override { FoldRangeBuilders::makeMarkdownHeadingLabel (text); }
};

/** XML: element folds, start tags labelled "<Tag (ID)>". */
class XmlLanguageManager : public LanguageManager
{
public:
    FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override { return FoldRangeBuilders::createXmlFoldRanges (doc); }
    juce::Identifier getLanguageId() const override { return "XML"; }
    void adjustFoldLabel (juce::String& text) override { FoldRangeBuilders::makeXmlTagLabel (text); }
};

/** Faust: brace folds with "//" comments, the Faust library vocabulary and the document's
    own words. The document must outlive the providers this adds. */
class FaustLanguageManager : public LanguageManager
{
public:
    explicit FaustLanguageManager (juce::CodeDocument& d) : doc (d) {}

    juce::Identifier getLanguageId() const override { return "Faust"; }
    void addTokenProviders (TokenCollection* collection) override;

private:
    juce::CodeDocument& doc;
};

} // namespace mcl
