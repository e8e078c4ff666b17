#pragma once

#include "MarkdownParser.h"

namespace quor
{

/** Turns a link into markdown text for a parser. Registries keep resolvers in descending
    priority and ask them in order until one gives a non-empty text. Owned by one parser;
    message thread only.
*/
class MarkdownParser::LinkResolver
{
public:
    virtual ~LinkResolver() = default;

    /** The page text behind the link; empty when the link is not for this resolver. */
    virtual juce::String getContent (const MarkdownLink& link) = 0;

    /** A new resolver of the same kind and settings, bound to another parser. */
    virtual LinkResolver* clone (MarkdownParser* newParser) const = 0;

    virtual juce::Identifier getId() const = 0;

    /** Refines a link for HTML export; unchanged by default. */
    virtual MarkdownLink resolveLink (const MarkdownLink& link) { return link; }

    virtual int getPriority() const = 0;

    /** True when the resolver dealt with a followed link itself (a web page opened). */
    virtual bool handleClick (const MarkdownLink&) { return false; }
};

/** Turns an image link into a picture. The base class itself is the last resort of every
    registry: a grey placeholder with "Empty" for any width of at least one pixel.
    Owned by one parser; message thread only.
*/
class MarkdownParser::ImageProvider
{
public:
    explicit ImageProvider (MarkdownParser* parentParser) : parser (parentParser) {}
    virtual ~ImageProvider() = default;

    virtual int getPriority() const { return 0; }

    /** An invalid image means the link is not for this provider. Widths below 1 (and NaN)
        give an invalid image; the placeholder is at most 8192 pixels wide. */
    virtual juce::Image getImage (const MarkdownLink& link, float width);

    virtual ImageProvider* clone (MarkdownParser* newParser) const { return new ImageProvider (newParser); }

    virtual juce::Identifier getId() const;

protected:
    MarkdownParser* parser;
};

/** Priority 0. Opens web links in the browser; anchor links make the parser scroll. */
class MarkdownParser::DefaultLinkResolver : public MarkdownParser::LinkResolver
{
public:
    using BrowserLauncher = std::function<void (const juce::URL&)>;

    explicit DefaultLinkResolver (MarkdownParser* parentParser) : parser (parentParser) {}

    juce::String getContent (const MarkdownLink&) override { return {}; }
    LinkResolver* clone (MarkdownParser* newParser) const override;
    juce::Identifier getId() const override;
    int getPriority() const override { return 0; }

    /** Web: opens the browser, true. Anchor: the parser follows it, false. Else false. */
    bool handleClick (const MarkdownLink& link) override;

    /** Replaces how web links are opened (tests, headless runs); an empty function restores
        juce::URL::launchInDefaultBrowser. Message thread only. */
    static void setBrowserLauncher (BrowserLauncher launcher);

private:
    MarkdownParser* parser;
};

} // namespace quor
