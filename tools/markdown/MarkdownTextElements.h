#pragma once

#include "MarkdownElement.h"
#include "MarkdownLayout.h"

namespace quor
{

/** An element that shows one styled text: its plain text, its styled texts and its search
    matches are those of that text, which each kind lays out in its getHeightForWidth. */
class MarkdownParser::StyledTextElement : public MarkdownParser::Element
{
public:
    StyledTextElement (MarkdownParser& p, int line, const juce::AttributedString& text) : Element (p, line), content (text) {}

    juce::String getPlainText() const override { return content.getText(); }
    juce::Array<const juce::AttributedString*> getStyledTexts() const override { return { &content }; }
    void findSearchMatches (const juce::String& searchText) override { searchInText (content, searchText); }

    const juce::AttributedString content;
    MarkdownLayout layout;
};

/** A paragraph. */
class MarkdownParser::TextBlock : public MarkdownParser::StyledTextElement
{
public:
    TextBlock (MarkdownParser& p, int line, const juce::AttributedString& text);

    float getTopMargin() const override { return 10.0f; }
    juce::String toHtml() const override;
    juce::String getKindName() const override { return "TextBlock"; }
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;

private:
    static constexpr float verticalInset = 5.0f;   ///< space above and below the text
    float cachedWidth = -1.0f, cachedHeight = -1.0f;
};

/** A "---", "___" or "***" line. */
class MarkdownParser::HorizontalRuler : public MarkdownParser::Element
{
public:
    HorizontalRuler (MarkdownParser& p, int line) : Element (p, line) {}

    float getTopMargin() const override { return 10.0f; }
    juce::String getPlainText() const override { return {}; }
    juce::String getKindName() const override { return "HorizontalRuler"; }
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float) override { return 22.0f; }
};

/** A '#' line (level 1-4), or the title of a page's front matter. Its anchor is "#" + the
    text in lower case with blanks as '-'; an optional icon stands before the text. */
class MarkdownParser::Headline : public MarkdownParser::StyledTextElement
{
public:
    Headline (MarkdownParser& p, int line, int level, const juce::String& imageURL,
              const juce::AttributedString& text, bool isFirst);

    float getTopMargin() const override { return topMargin; }
    juce::String toHtml() const override;
    juce::String getKindName() const override { return "Headline"; }
    void collectImageLinks (juce::Array<MarkdownLink>& list) override;
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;

    juce::String getAnchorURL() const { return anchorURL; }
    int getLevel() const noexcept { return level; }
    bool isFirstElement() const noexcept { return first; }
    MarkdownLink getImageLink() const { return imageLink; }

    float topMargin = 0.0f;
    float bottomMargin = 10.0f;
    float anchorY = 0.0f;

private:
    juce::String anchorURL;
    const int level;
    const bool first;
    const MarkdownLink imageLink;
    juce::Image image;
};

/** A '>' line. */
class MarkdownParser::Comment : public MarkdownParser::StyledTextElement
{
public:
    Comment (MarkdownParser& p, int line, const juce::AttributedString& text);

    /** font size / 17 * 12 */
    float getTopMargin() const override;
    juce::String toHtml() const override;
    juce::String getKindName() const override { return "Comment"; }
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;

    /** The text's matches, moved by the inset the comment draws its text at. */
    void findSearchMatches (const juce::String& searchText) override;

private:
    float cachedWidth = -1.0f, cachedHeight = -1.0f;
};

/** Consecutive '-' lines, one item each. */
class MarkdownParser::BulletPointList : public MarkdownParser::Element
{
public:
    struct Item
    {
        juce::AttributedString content;
        juce::Array<TextLink> links;
        MarkdownLayout layout;
    };

    /** Takes the items' texts and links over (the parser hands them on; a list of many
        items is not held twice). */
    BulletPointList (MarkdownParser& p, int line, juce::Array<juce::AttributedString> items,
                     juce::Array<juce::Array<TextLink>> itemLinks);

    float getTopMargin() const override { return 10.0f; }
    juce::String getPlainText() const override;
    juce::String toHtml() const override;
    juce::String getKindName() const override { return "BulletPointList"; }
    juce::Array<const juce::AttributedString*> getStyledTexts() const override;
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    void findSearchMatches (const juce::String& searchText) override;

    /** "ul" or "ol". */
    virtual juce::String getHtmlListTag() const { return "ul"; }

    const juce::Array<Item>& getItems() const noexcept { return items; }

protected:
    /** Draws each item's marker (" • ", or its number) and its text. */
    void drawItems (juce::Graphics& g, juce::Rectangle<float> area, bool numbered);

    juce::Array<Item> items;
    float cachedWidth = -1.0f, cachedHeight = -1.0f;
};

/** "1. " lines; drawn numbered 1, 2, 3 whatever the source numbers. */
class MarkdownParser::EnumerationList : public MarkdownParser::BulletPointList
{
public:
    using BulletPointList::BulletPointList;

    juce::String getPlainText() const override;
    juce::String getKindName() const override { return "EnumerationList"; }
    juce::String getHtmlListTag() const override { return "ol"; }
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
};

/** "$[text](target)": a button that follows its link; not exported to HTML. */
class MarkdownParser::ActionButton : public MarkdownParser::Element
{
public:
    ActionButton (MarkdownParser& p, int line, const juce::String& text, const juce::String& url);

    float getTopMargin() const override { return 20.0f; }
    juce::String getPlainText() const override { return text; }
    juce::String getKindName() const override { return "ActionButton"; }
    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    /** The height of the regular font (whole points) + 20. */
    float getHeightForWidth (float) override;

    juce::String getURL() const { return url; }

    /** A text button (created once, min(maximum width, 200) wide at the first call) whose click
        makes the parser follow the URL, later on the message thread; a click after the parser
        is gone does nothing. */
    juce::Component* createComponent (int maximumWidth) override;

private:
    const juce::String text, url;
    std::unique_ptr<juce::TextButton> button;
};

} // namespace quor
