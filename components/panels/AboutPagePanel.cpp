/*
 * Turns the page's saved settings into one styled text and draws it over a background and an
 * optional image. fromDynamicObject copies the settings into members and then calls rebuildText,
 * the one place that fills the text and loads the image, so the page has no text until then. paint
 * only draws what was prepared. Fonts and text colours are fixed in the text when it is built,
 * while the background colour is read at each paint.
 */
#include "AboutPagePanel.h"

#include "scripting/graphics/LoadedImageList.h"
#include "tools/platform/ProductInfo.h"

namespace quor
{

namespace
{
const PanelPropertyTable& aboutProperties()
{
    static const PanelPropertyTable table (AboutPagePanel::ShowProductName,
                                           { { "ShowProductName", true },
                                             { "UseCustomImage", false },
                                             { "CopyrightNotice", juce::String() },
                                             { "ShowVersion", true },
                                             { "BuildDate", true },
                                             { "WebsiteURL", juce::String() } });
    return table;
}
} // namespace

AboutPagePanel::AboutPagePanel (FloatingTile* parent) : PanelWithPropertyTable (parent, aboutProperties(), numSpecialPanelIds)
{
    // Set once here, because the clear() in rebuildText drops the characters and their attributes
    // but keeps justification, wrapping and line spacing.
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);

    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xffffffff));
}

AboutPagePanel::~AboutPagePanel() = default;

juce::var AboutPagePanel::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    auto* d = o.getDynamicObject();
    d->setProperty (getDefaultablePropertyId (ShowProductName), showProductName);
    d->setProperty (getDefaultablePropertyId (UseCustomImage), useCustomImage);
    d->setProperty (getDefaultablePropertyId (CopyrightNotice), copyrightNotice);
    d->setProperty (getDefaultablePropertyId (ShowVersion), showVersion);
    d->setProperty (getDefaultablePropertyId (BuildDate), showBuildDate);
    d->setProperty (getDefaultablePropertyId (WebsiteURL), websiteUrl);
    return o;
}

int AboutPagePanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    showProductName = (bool) getDefaultValue (object, ShowProductName);
    useCustomImage = (bool) getDefaultValue (object, UseCustomImage);
    copyrightNotice = getDefaultValue (object, CopyrightNotice).toString();
    showVersion = (bool) getDefaultValue (object, ShowVersion);
    showBuildDate = (bool) getDefaultValue (object, BuildDate);
    websiteUrl = getDefaultValue (object, WebsiteURL).toString();
    // Comes after all the members are set, since rebuildText reads them to decide which lines to
    // add.
    rebuildText();
    repaint();
    return numSpecialPanelIds;
}

juce::String AboutPagePanel::formatBuildDate (juce::Time t)
{
    return juce::String (t.getDayOfMonth()) + " " + t.getMonthName (true) + " " + juce::String (t.getYear());
}

void AboutPagePanel::rebuildText()
{
    text.clear();

    if (useCustomImage)
        aboutImage = LoadedImageList::loadPooledImage (getMainController(), "{PROJECT_FOLDER}about.png");

    const auto font = getFont();
    const auto textColour = getColour (ColourHolder::textColour);

    if (showProductName)
        text.append (juce::String (ProductInfo::productName) + "\n\n", font.withHeight (18.0f), getColour (ColourHolder::itemColour1));

    if (showVersion)
        text.append ("Version: " + juce::String (ProductInfo::version) + "\n\n", font, textColour);

    // Added whatever the settings are. The version text ends with two line breaks and this one
    // starts with another, so two empty lines separate them.
    text.append ("\nBuilt with QUOR Version " + juce::String (ProductInfo::frameworkVersion) + "\n", font, textColour);

    if (showBuildDate)
        text.append ("Build Time: " + formatBuildDate (juce::Time::getCompilationDate()) + "\n", font, textColour);

    if (copyrightNotice.isNotEmpty())
        text.append (copyrightNotice + "\n", font, textColour);

    if (websiteUrl.isNotEmpty())
        text.append (websiteUrl + "\n", font, textColour);
}

bool AboutPagePanel::hasAboutImage() const
{
    auto* image = aboutImage.getData();
    return image != nullptr && image->isValid();
}

juce::Rectangle<int> AboutPagePanel::getTextArea (int width, int height, bool withImage)
{
    if (! withImage)
        return { 0, 0, width, height };

    // The band shrinks with a low panel. For 600 x 400, b is 150 and the area is x 10, y 260, 580
    // x 130; for a height of 15, b - 20 is negative and the text height becomes 0.
    const int b = juce::jmin (height, 150);
    return { 10, height - b + 10, juce::jmax (0, width - 20), juce::jmax (0, b - 20) };
}

void AboutPagePanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));

    if (useCustomImage && hasAboutImage())
        g.drawImageWithin (*aboutImage.getData(), 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);

    // The band depends on the setting, not on a loaded image: with UseCustomImage on and no valid
    // image, the text still sits at the bottom.
    text.draw (g, getTextArea (getWidth(), getHeight(), useCustomImage).toFloat());
}

} // namespace quor
