#pragma once

#include "MarkdownElement.h"

namespace quor
{

/** A fenced code block ("```" + optional language word ... "```"). Its HTML is a
    <pre><code> block with the code escaped; a floating-tile block exports its snapshot
    image instead. The interactive code component comes with the renderer's side.
*/
class MarkdownParser::CodeBlock : public MarkdownParser::Element
{
public:
    enum Language
    {
        Undefined = 0,
        Cpp,
        Javascript,
        ExclamationJavascript,
        DoubleExclamationJavascript,
        FloatingTile,
        Xml,
        Snippet,
        ScriptContent,
        numLanguages
    };

    CodeBlock (MarkdownParser& p, int line, const juce::String& code, Language language);

    float getTopMargin() const override { return 30.0f; }
    juce::String getPlainText() const override { return code; }
    juce::String toHtml() const override { return createHtml (language, code); }
    juce::String getKindName() const override { return "CodeBlock"; }
    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    /** The code component's preferred height + 20. Until code components land the code
        is measured as it would be shown: line height × (lines + 2). */
    float getHeightForWidth (float width) override;

    Language getLanguage() const noexcept { return language; }

    /** The fence word of a language ("cpp", "javascript", ...; empty for Undefined). */
    static juce::String getFenceWord (Language l);

    /** The HTML of a code block of that language: the escaped code in
        <pre><code class="language-... line-numbers">, or for a floating tile a paragraph with
        the tile's snapshot image "images/floating-tile_<Type>.png". */
    static juce::String createHtml (int language, const juce::String& code);

    /** The snapshot link of a floating-tile block: "/images/floating-tile_" + the JSON's
        "Type" + ".png", carrying the code as attached text. */
    static MarkdownLink createSnapshotLink (const juce::String& code);

    bool useSnapshot = false;

private:
    const juce::String code;
    const Language language;
};

} // namespace quor
