#pragma once

#include "compression/pools/PoolCollection.h"
#include "components/floating_tiles/FloatingTileContent.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"

namespace quor
{

/** The panel "AboutPagePanel": the product's name (in itemColour1, 18 high), its version, the
    framework version it was built with, its build date, an optional copyright line and web
    address (in textColour), over bgColour and, with "UseCustomImage", the project's image
    "{PROJECT_FOLDER}about.png" fitted into the panel, the text then in a band along the
    bottom (at most 150 high, inset by 10).

    Properties after the seven common ones, all written always: "ShowProductName",
    "UseCustomImage", "CopyrightNotice", "ShowVersion", "BuildDate", "WebsiteURL". An image
    that is missing or not an image leaves the page without one.

    Message thread only.
*/
class AboutPagePanel : public juce::Component,
                       public PanelWithPropertyTable<FloatingTileContent>
{
public:
    enum SpecialPanelIds
    {
        ShowProductName = FloatingTileContent::numPropertyIds,
        UseCustomImage,
        CopyrightNotice,
        ShowVersion,
        BuildDate,
        WebsiteURL,
        numSpecialPanelIds
    };

    explicit AboutPagePanel (FloatingTile* parent);
    ~AboutPagePanel() override;

    static juce::Identifier getPanelId() { return "AboutPagePanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    void paint (juce::Graphics& g) override;

    const juce::AttributedString& getText() const noexcept { return text; }
    bool hasAboutImage() const;

    /** Where the text goes in a panel of that size. */
    static juce::Rectangle<int> getTextArea (int width, int height, bool withImage);

    /** The build date as "D Mon YYYY". */
    static juce::String formatBuildDate (juce::Time t);

private:
    void rebuildText();

    ImagePool::ManagedPtr aboutImage;
    juce::AttributedString text;
    juce::String copyrightNotice;
    bool showProductName = true;
    bool useCustomImage = false;
    bool showVersion = true;
    bool showBuildDate = true;
    juce::String websiteUrl;
};

} // namespace quor
