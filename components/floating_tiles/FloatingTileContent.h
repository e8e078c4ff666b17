#pragma once

#include "core/processors/ObjectWithDefaultProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

class FloatingTile;
class MainController;

/** The base of every panel a floating tile can show. Its state is an index-addressed list of
    properties (0 "Type" .. 6 "FontSize"; panels with more continue at 7) that travel in the
    layout JSON. Writing leaves out what equals a default; reading falls back to the defaults.

    The tile owns its content; the content keeps its tile through a weak reference. Message
    thread only.
*/
class FloatingTileContent : public ObjectWithDefaultProperties
{
public:
    enum PanelPropertyId
    {
        Type = 0,
        Title,
        StyleData,
        ColourData,
        LayoutData,
        Font,
        FontSize,
        numPropertyIds
    };

    /** The five panel colours ("bgColour", "textColour", "itemColour1" .. "itemColour3"), each
        with a current and a default ARGB value. In JSON a colour is lower-case hex text; a
        colour whose hex form is made of digits only gets the prefix "0x", so that reading it
        back (digit-only text reads as decimal) gives the same colour. */
    class ColourHolder : public ObjectWithDefaultProperties
    {
    public:
        enum ColourId
        {
            bgColour = 0,
            textColour,
            itemColour1,
            itemColour2,
            itemColour3,
            numColourIds
        };

        ColourHolder();

        juce::var toDynamicObject() const override;
        int fromDynamicObject (const juce::var& object) override;
        juce::var getDefaultProperty (int index) const override;
        int getNumDefaultableProperties() const override { return numColourIds; }
        juce::Identifier getDefaultablePropertyId (int index) const override;

        juce::Colour getColour (int id) const;
        void setColour (int id, juce::Colour c);

        /** Sets the default and the current value together. */
        void setDefaultColour (int id, juce::Colour c);
        juce::Colour getDefaultColour (int id) const;

    private:
        juce::uint32 colours[numColourIds] {};
        juce::uint32 defaultColours[numColourIds] {};
    };

    /** The text a colour is written as: lower-case hex without leading zeros; a text of
        digits only is written with "0x" so it cannot be read back as a decimal number. */
    static juce::String colourToText (juce::uint32 argb);

    /** Reads a colour value: a text with a hex letter or an x is hexadecimal, other text
        decimal (leading white space, a sign, digits); any whole number is taken as ARGB (its
        low 32 bits). False (and nothing written) for other kinds of value. */
    static bool colourFromVar (const juce::var& v, juce::uint32& result);

    /** The panel-type registry of a tile: type ids, menu ids and create functions in three
        parallel lists, in registration order. */
    class Factory
    {
    public:
        using CreateFunction = FloatingTileContent* (*) (FloatingTile*);

        /** Appends a type; a create function set for the id by a higher area (below) is used
            in place of the given one. A type registered with a null function is one that only
            a higher area builds: without that area's function it makes an "Empty" panel. */
        void registerType (int menuId, const juce::Identifier& id, CreateFunction f);

        /** Panels that need areas this one may not see (the front end sees the modules and
            these components) are built there: the front end sets their create functions at
            start-up, before the first tile is made; null goes back to what the tile
            registers. Message thread only (as every tile's factory is filled there). */
        static void setCreateFunctionOfHigherArea (const juce::Identifier& id, CreateFunction f);

        /** All 40 types: the layout types, seven more, the front-end types and five more. */
        void registerAllPanelTypes();

        /** "Spacer", "VisibilityToggleBar", "HorizontalTile", "VerticalTile", "Tabs". */
        void registerLayoutPanelTypes();

        /** The 23 types an exported interface can use, "Empty" .. "MatrixPeakMeter". */
        void registerFrontendPanelTypes();

        /** The development tools' panels that no exported interface offers ("Markdown Editor"). */
        void registerDevelopmentPanelTypes();

        /** A new panel for the data: an EmptyComponent when the data is no object; the
            "Type" (empty: "Empty") otherwise; an unknown type makes the first registered. */
        FloatingTileContent* createContent (const juce::var& data, FloatingTile* parent) const;

        /** The registered type's panel ("Empty" for a type no area builds here); the first
            registered type's for an unknown id. */
        FloatingTileContent* createContentForType (const juce::Identifier& id, FloatingTile* parent) const;

        /** 1 when the tile shows no panel; the menu id of its panel's type, 0 when unknown. */
        int getMenuIdForTile (const FloatingTile& tile) const;

        const juce::Array<juce::Identifier>& getIdList() const noexcept { return ids; }
        const juce::Array<int>& getMenuIds() const noexcept { return menuIds; }

        /** The icon of a menu id; empty for ids without one. */
        static juce::Path getPath (int menuId);

        /** A drawable of the icon, null when the icon has no segments. */
        static std::unique_ptr<juce::Drawable> getIcon (int menuId);

        static void addToPopupMenu (juce::PopupMenu& m, int menuId, const juce::String& text,
                                    bool isEnabled = true, bool isTicked = false);

    private:
        juce::Array<juce::Identifier> ids;
        juce::Array<int> menuIds;
        juce::Array<CreateFunction> functions;
    };

    explicit FloatingTileContent (FloatingTile* parent);
    ~FloatingTileContent() override;

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    /** The panel type's title: the text of the type id unless a panel says otherwise. */
    virtual juce::String getTitle() const { return getPanelTypeId().toString(); }
    virtual juce::Identifier getPanelTypeId() const = 0;

    /** Asked last when the tile decides whether to draw its title bar. */
    virtual bool wantsTitleBar() const { return true; }

    /** Called on each child panel of a container after one of its tiles changed content. */
    virtual void siblingContentChanged() {}

    virtual int getFixedWidth() const { return 0; }
    virtual int getFixedHeight() const { return 0; }

    FloatingTile* getParentTile() const;
    MainController* getMainController() const;

    /** The tile's area below its title bar (all of it without a title, empty when folded). */
    juce::Rectangle<int> getParentContentBounds() const;

    /** The fixed width inside a vertical tile, the fixed height inside a horizontal tile. */
    int getFixedSizeForParent() const;

    void setTitleText (const juce::String& t) { customTitle = t; }
    const juce::String& getCustomTitle() const noexcept { return customTitle; }

    /** The text shown in the title bar (set at run time). */
    void setDisplayedTitle (const juce::String& t);

    /** The run-time title, else the custom title, else the type's title. */
    virtual juce::String getDisplayTitle() const;

    void setDefaultColour (int id, juce::Colour c) { colourHolder.setDefaultColour (id, c); }
    juce::Colour getColour (int id) const { return colourHolder.getColour (id); }
    ColourHolder& getColourHolder() noexcept { return colourHolder; }
    const ColourHolder& getColourHolder() const noexcept { return colourHolder; }

    const juce::String& getFontName() const noexcept { return fontName; }
    float getFontSize() const noexcept { return fontSize; }
    const juce::var& getStyleData() const noexcept { return styleData; }

    /** The panel's font: Lato Bold in place of a font the engine does not embed. */
    juce::Font getFont() const;

    /** The panel as a component (every panel is one). */
    juce::Component* asComponent() noexcept { return dynamic_cast<juce::Component*> (this); }
    const juce::Component* asComponent() const noexcept { return dynamic_cast<const juce::Component*> (this); }

    static const juce::Identifier& getPropertyId (int index);

    /** The tile that now holds this panel (a swap moves panels between tiles). */
    void setParentTile (FloatingTile* newParent);

private:
    ColourHolder colourHolder;
    juce::String fontName;
    float fontSize = 14.0f;
    juce::var styleData;
    juce::Component::SafePointer<juce::Component> parentTile;
    juce::String customTitle, displayedTitle;
};

} // namespace quor
