#include "MarkdownParser.h"

#include "MarkdownDatabaseHolder.h"
#include "MarkdownElement.h"
#include "MarkdownImageElement.h"
#include "MarkdownLinkResolver.h"
#include "tools/text/TextReplacements.h"
#include "tools/text/Utf8.h"

namespace quor
{

MarkdownParser::MarkdownParser (const juce::String& markdownText, StringWidthFunction widthFunction)
    : markdownCode (utf8::findInvalidByte (markdownText) < 0 ? text::replaceAll (markdownText, { { "\r\n", "\n" } }) : markdownText),
      reader (markdownCode),
      stringWidthFunction (std::move (widthFunction))
{
    if (! stringWidthFunction)
        stringWidthFunction = [] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); };

    currentFont = styleData.getRegularFont();
    resetCurrentBlock();

    setImageProvider (new ImageProvider (this));
    setLinkResolver (new DefaultLinkResolver (this));
}

MarkdownParser::~MarkdownParser()
{
    elements.clear();
    imageProviders.clear();
    linkResolvers.clear();
    masterReference.clear();
}

juce::String MarkdownParser::normaliseLineEndings (const juce::String& text)
{
    // Text that is not UTF-8 stays as it is, for the reader to refuse with its offset: JUCE's
    // character walk can step over the end of a text that ends inside a sequence.
    if (utf8::findInvalidByte (text) >= 0)
        return text;

    if (! text.containsChar ('\r'))
        return text;

    if (! text.containsChar ('\n'))
        return text.replaceCharacter ('\r', '\n');

    return text.removeCharacters ("\r");
}

void MarkdownParser::setNewText (const juce::String& newText)
{
    resetCurrentBlock();
    elements.clear();
    markdownCode = normaliseLineEndings (newText);
    reader = Reader (markdownCode);
    parse();
}

void MarkdownParser::setStyleData (MarkdownStyleData newStyle)
{
    styleData = std::move (newStyle);

    // Every margin and layout scales with the font size: NaN or non-positive sizes would
    // spread NaN and negative areas over the whole page, so they fall back to the default.
    if (! std::isfinite (styleData.fontSize) || styleData.fontSize <= 0.0f)
        styleData.fontSize = MarkdownStyleData().fontSize;

    if (markdownCode.isNotEmpty())
        setNewText (markdownCode);
}

juce::File MarkdownParser::getRootDirectory() const
{
    return databaseHolder != nullptr ? databaseHolder->getRootDirectory() : juce::File();
}

namespace
{
template <typename T>
struct DescendingPriority
{
    static int compareElements (const T* a, const T* b)
    {
        const auto pa = a->getPriority(), pb = b->getPriority();
        return pa > pb ? -1 : (pa < pb ? 1 : 0);
    }
};

template <typename T>
void registerSorted (juce::OwnedArray<T>& registry, T* newcomer)
{
    std::unique_ptr<T> owned (newcomer);

    if (owned == nullptr)
        return;

    for (auto* existing : registry)
        if (existing->getId() == owned->getId())
            return;

    // After every entry of the same priority, so the first registration of a rank wins.
    int index = 0;

    while (index < registry.size() && registry[index]->getPriority() >= owned->getPriority())
        ++index;

    registry.insert (index, owned.release());
}
} // namespace

void MarkdownParser::setImageProvider (ImageProvider* newProvider)
{
    registerSorted (imageProviders, newProvider);
}

void MarkdownParser::setLinkResolver (LinkResolver* newResolver)
{
    registerSorted (linkResolvers, newResolver);
}

void MarkdownParser::clearResolvers()
{
    imageProviders.clear();
    linkResolvers.clear();
}

juce::Image MarkdownParser::findImage (const MarkdownLink& link, float width)
{
    for (auto* p : imageProviders)
    {
        auto img = p->getImage (link, width);

        if (img.isValid())
            return img;
    }

    return {};
}

void MarkdownParser::imageArrived (const MarkdownLink& imageLink)
{
    for (auto* e : elements)
        if (auto* image = dynamic_cast<ImageElement*> (e))
            if (image->getImageLink() == imageLink)
                image->forgetImage();
}

juce::String MarkdownParser::resolveLinkContent (const MarkdownLink& link)
{
    for (auto* r : linkResolvers)
    {
        auto text = r->getContent (link);

        if (text.isNotEmpty())
            return text;
    }

    return "Can't resolve link " + link.toString (MarkdownLink::UrlWithAnchor);
}

bool MarkdownParser::followLink (const MarkdownLink& link)
{
    // An anchor names a place on the page already shown: asking the resolvers for the page
    // text of a bare "#name" would replace the page with an error text.
    if (link.getKind() == MarkdownLink::Anchor)
    {
        currentLink = currentLink.withAnchor (link.toString (MarkdownLink::HashAnchor));
        scrollToCurrentAnchor();
        return true;
    }

    if (link.toString (MarkdownLink::UrlOnly) == currentLink.toString (MarkdownLink::UrlOnly))
    {
        currentLink = link;
        scrollToCurrentAnchor();
        return true;
    }

    const auto oldAnchor = currentLink.toString (MarkdownLink::HashAnchor);
    currentLink = link;

    for (auto* r : linkResolvers)
        if (r->handleClick (link))
            return true;

    setNewText (resolveLinkContent (link));

    const auto newAnchor = link.toString (MarkdownLink::HashAnchor);

    if (newAnchor.isEmpty() || newAnchor != oldAnchor)
        scrollToCurrentAnchor();

    return true;
}

juce::Array<MarkdownLink> MarkdownParser::collectImageLinks()
{
    juce::Array<MarkdownLink> list;

    for (auto* e : elements)
        e->collectImageLinks (list);

    return list;
}

} // namespace quor
