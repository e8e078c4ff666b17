#pragma once

#include "MarkdownParser.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** Colours markdown text in code editors: headlines, **highlighted** text, `fixed` spans,
    quotes, links, tables and the front matter block. Stateless between calls.
*/
class MarkdownCodeTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType { normal = 0, headline, highlighted, fixed, comment, metadata, link, table };

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

/** Colours "snippet" code blocks: a line opening with '{' is one "content" token. */
class MarkdownParser::SnippetTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType { normal = 0, content };

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

} // namespace quor
