#pragma once

#include "components/floating_tiles/FloatingTileContent.h"

namespace quor
{

class FloatingTileContainer;

/** The panel "VisibilityToggleBar": one icon button per sibling tile (or per tile named in
    "IconIds" by layout ID, searched under the tile that holds the bar's container), each of
    which shows or hides its tile ("Hide <title>" / "Show <title>"). The bar's own tile,
    empty tiles and spacers get no icon, nor does a container that holds the bar.

    Icons are s x s with s = min (40, the bar's cross size), 5 pixels apart, in a row when
    the container stacks rows (a HorizontalTile), else in a column; with "Alignment" 36
    (centred, the default) they start at (length - s * count) / 2. At most maxIcons icons.

    Message thread only.
*/
class VisibilityToggleBar : public juce::Component,
                            public FloatingTileContent
{
public:
    enum SpecialPanelIds
    {
        Alignment = FloatingTileContent::numPropertyIds,
        IconIds,
        numSpecialPanelIds
    };

    /** More icons than any bar can show; longer id lists are cut when read. */
    static constexpr int maxIcons = 256;

    class Icon : public juce::Component,
                 private juce::Button::Listener
    {
    public:
        explicit Icon (FloatingTile* tile);
        ~Icon() override;

        void resized() override;
        void refresh();

        juce::ShapeButton& getButton() noexcept { return button; }
        FloatingTile* getTile() const;

    private:
        void buttonClicked (juce::Button*) override;

        bool visible = true;
        juce::ShapeButton button { "button", juce::Colour (0x66ffffff), juce::Colour (0x80ffffff), juce::Colour (0x99ffffff) };
        juce::Component::SafePointer<juce::Component> tile;
    };

    explicit VisibilityToggleBar (FloatingTile* parent);
    ~VisibilityToggleBar() override;

    static juce::Identifier getPanelId() { return "VisibilityToggleBar"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    int getFixedWidth() const override { return 32; }
    int getFixedHeight() const override { return 26; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    /** The containers' hook: resolves the icon ids, then builds the icons. */
    void siblingContentChanged() override;

    void setControlledContainer (FloatingTileContainer* c);

    int getNumIcons() const noexcept { return icons.size(); }
    Icon* getIcon (int index) const { return icons[index]; }
    const juce::StringArray& getIconIds() const noexcept { return iconIds; }

    void paint (juce::Graphics& g) override { g.fillAll (getColour (ColourHolder::bgColour)); }
    void resized() override { layoutIcons(); }

private:
    /** False (and no tiles listed) when an id names no tile. */
    bool resolveIconIds();
    void buildIcons();
    void layoutIcons();

    juce::StringArray iconIds;
    int alignment = 36;
    juce::Component::SafePointer<juce::Component> controlledContainer;
    juce::Array<juce::Component::SafePointer<juce::Component>> controlledTiles;
    juce::OwnedArray<Icon> icons;
};

} // namespace quor
