#pragma once

#include "MarkdownLinkResolver.h"

namespace quor
{

/** A named set of vector icons: turns an icon name into a path (an empty path for a name it
    does not know). The documentation draws its icon links ("/images/icon_<name>") from the
    sources in the GlobalPathProvider's shared list; the components' PathFactory is one, so any
    icon set of the interface can be added there. */
class IconPathSource
{
public:
    virtual ~IconPathSource() = default;
    virtual juce::String getId() const { return {}; }
    virtual juce::Path createPath (const juce::String& name) = 0;
};

/** Priority 5. Icon links drawn from the icon sources of one process-wide list, first
    non-empty path in list order, fitted centred into a square of the link's width (at least
    10) and filled in 0xff424242.

    The list is created empty with the first provider and destroyed with the last; a
    reference count under a spin lock guards that. The providers add no source themselves:
    addSource and removeSource change the list while a provider holds it (false when none
    does), and getSources reads it (the icon chooser lists the icons from there).

    Thread contract: constructing and destroying providers is safe from any thread (the spin
    lock); getImage, addSource, removeSource and getSources run on the message thread, which
    is the only one that changes or reads the list's entries (reading takes no lock).
*/
class MarkdownParser::GlobalPathProvider : public MarkdownParser::ImageProvider
{
public:
    explicit GlobalPathProvider (MarkdownParser* p);
    ~GlobalPathProvider() override;

    int getPriority() const override { return 5; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new GlobalPathProvider (newParser); }
    juce::Identifier getId() const override;

    /** Appends a source (not owned; it must outlive its entry). False when no provider holds the list. */
    static bool addSource (IconPathSource* source);

    /** Takes a source out of the list; false when it was not in it. */
    static bool removeSource (IconPathSource* source);

    /** The sources in list order (empty when no provider holds the list). */
    static juce::Array<IconPathSource*> getSources();

    /** Providers holding the shared list now. */
    static int getNumHolders();

    /** The colour icons are filled with. */
    static constexpr juce::uint32 iconColour = 0xff424242u;
};

} // namespace quor
