/*
 * Draws a placeholder picture for images and acts on clicked links, handing web addresses to a
 * launcher function or the system browser and anchors back to the owning parser. The launcher is
 * shared by all resolvers, clones included, so replacing it changes them all at once.
 */
#include "MarkdownLinkResolver.h"

namespace quor
{
namespace
{
MarkdownParser::DefaultLinkResolver::BrowserLauncher& browserLauncher()
{
    // Built on first use and empty until set, which selects the system browser.
    static MarkdownParser::DefaultLinkResolver::BrowserLauncher launcher;
    return launcher;
}
} // namespace

juce::Image MarkdownParser::ImageProvider::getImage (const MarkdownLink&, float width)
{
    // Written as a negated comparison because NaN fails every comparison and would slip past width
    // < 1.
    if (! (width >= 1.0f))
        return {};

    // Limited before the cast, since converting an out-of-range float to int is undefined; 300.7
    // gives 300, 20000 gives 8192.
    const auto w = (int) juce::jmin (width, 8192.0f);
    juce::Image img (juce::Image::ARGB, w, 40, true);
    juce::Graphics g (img);
    g.fillAll (juce::Colour (0xff808080u));
    g.setColour (juce::Colours::black);
    g.drawRect (img.getBounds(), 1);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Empty", img.getBounds(), juce::Justification::centred);
    return img;
}

juce::Identifier MarkdownParser::ImageProvider::getId() const
{
    static const juce::Identifier id ("EmptyImageProvider");
    return id;
}

MarkdownParser::LinkResolver* MarkdownParser::DefaultLinkResolver::clone (MarkdownParser* newParser) const
{
    return new DefaultLinkResolver (newParser);
}

juce::Identifier MarkdownParser::DefaultLinkResolver::getId() const
{
    static const juce::Identifier id ("DefaultLinkResolver");
    return id;
}

void MarkdownParser::DefaultLinkResolver::setBrowserLauncher (BrowserLauncher launcher)
{
    browserLauncher() = std::move (launcher);
}

bool MarkdownParser::DefaultLinkResolver::handleClick (const MarkdownLink& link)
{
    if (link.getKind() == MarkdownLink::Web)
    {
        // This form keeps the anchor but drops the extra text, which is no part of the address.
        const juce::URL url (link.toString (MarkdownLink::UrlWithAnchor));

        if (auto& launch = browserLauncher())
            launch (url);
        else
            url.launchInDefaultBrowser();

        return true;
    }

    if (link.getKind() == MarkdownLink::Anchor && parser != nullptr)
        parser->followLink (link);

    return false;
}

} // namespace quor
