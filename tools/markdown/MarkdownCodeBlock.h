#pragma once

#include "MarkdownCodeComponentBase.h"
#include "MarkdownElement.h"

namespace quor
{

/** A fenced code block ("```" + optional language word ... "```"). It shows its code in a
    code component (MarkdownCodeComponentBase; a SnapshotMarkdownCodeComponent with
    useSnapshot) that the renderer places on the page. Its HTML is a <pre><code> block with
    the code escaped; a floating-tile block exports its snapshot image instead.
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

    /** The code component's preferred height + 20 (the component is made or resized first). */
    float getHeightForWidth (float width) override;

    /** The code component, made once, sized to the maximum width and its preferred height.
        Holds the message-manager lock, so other threads may ask for it. */
    juce::Component* createComponent (int maximumWidth) override;

    /** Makes the component at width 800 and adds its picture links. Holds the
        message-manager lock. */
    void collectImageLinks (juce::Array<MarkdownLink>& links) override;

    /** The component made so far (null before the first height or component request). */
    MarkdownCodeComponentBase* getComponent() const noexcept { return component.get(); }

    /** Boxes of the occurrences in the code (line feeds counted), measured on a temporary
        component and moved down by 10. A text that does not occur keeps the previous boxes. */
    void findSearchMatches (const juce::String& searchText) override;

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
    std::unique_ptr<MarkdownCodeComponentBase> makeComponent() const;
    static void sizeComponent (MarkdownCodeComponentBase& c, int maximumWidth);

    std::unique_ptr<MarkdownCodeComponentBase> component;
    const juce::String code;
    const Language language;
};

} // namespace quor
