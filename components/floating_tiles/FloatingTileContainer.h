#pragma once

#include "components/floating_tiles/FloatingTile.h"

namespace quor
{

/** A panel that holds child tiles and stores them as the "Content" array of the layout JSON.
    "Dynamic" says whether its layout may be edited. Message thread only. */
class FloatingTileContainer : public FloatingTileContent
{
public:
    enum ContainerPropertyIds
    {
        Dynamic = FloatingTileContent::numPropertyIds,
        Content,
        numContainerPropertyIds
    };

    explicit FloatingTileContainer (FloatingTile* parent);
    ~FloatingTileContainer() override;

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numContainerPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    bool wantsTitleBar() const override { return false; }
    juce::String getDisplayTitle() const override;

    virtual juce::Rectangle<int> getTileArea() const = 0;
    virtual void refreshContainer();

    void appendTile (FloatingTile* tile);
    void removeTile (FloatingTile* tile);
    void removeAllTiles();
    void moveTile (int from, int to);
    void notifyChildrenOfChange();

    int indexOf (const FloatingTile* t) const { return tiles.indexOf (t); }
    int getNumTiles() const noexcept { return tiles.size(); }
    FloatingTile* getTile (int index) const { return tiles[index]; }
    int getNumVisibleTiles() const;
    int getNumOpenRelativeTiles() const;

    void setSwapModeForChildren (bool on, FloatingTile* source);

    bool isDynamic() const noexcept { return dynamic; }
    void setIsDynamic (bool shouldBeDynamic) noexcept { dynamic = shouldBeDynamic; }

protected:
    /** Set while the children are replaced or torn down as a whole: one layout at the end. */
    bool restoringTiles = false;

    virtual void tileAdded (FloatingTile* t) = 0;
    virtual void tileRemoved (FloatingTile* t) = 0;

private:
    bool dynamic = true;
    juce::Component::SafePointer<FloatingTile> swapSource;
    juce::OwnedArray<FloatingTile> tiles;
};

/** Lays its children out along one axis with draggable bars between them: rows stacked top
    to bottom (HorizontalTile) or columns side by side (VerticalTile). */
class ResizableFloatingTileContainer : public FloatingTileContainer,
                                       public juce::Component,
                                       public juce::Button::Listener
{
public:
    static constexpr int foldedExtent = 16;

    /** The bar between two children. Dragging it rescales the open relative tiles on each
        side, keeping their proportions. */
    class InternalResizer : public juce::Component
    {
    public:
        InternalResizer (ResizableFloatingTileContainer& parent, int index);

        bool hasTileBefore() const;
        int getThickness() const;
        int getIndex() const noexcept { return index; }

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        /** The drag steps (positions along the axis in the container's coordinates). */
        void startDrag (int position);
        void dragTo (int position);

        bool isDragging() const noexcept { return dragging; }

    private:
        ResizableFloatingTileContainer& container;
        const int index;
        juce::Array<juce::Component::SafePointer<FloatingTile>> prevTiles, nextTiles;
        juce::Array<double> prevSizes, nextSizes;
        double prevFraction = 0.0, nextFraction = 0.0;

        // How far (as a part of the container's extent) the bar may move from where the drag
        // started: up to where a tile beside it would get the folded extent.
        double minShift = -1.0, maxShift = 1.0;
        int downPosition = 0;
        bool dragging = false, dragValid = false;
        juce::Path handle;
    };

    ResizableFloatingTileContainer (FloatingTile* parent, bool isRowLayout);
    ~ResizableFloatingTileContainer() override;

    juce::String getTitle() const override { return getCustomTitle(); }
    juce::Rectangle<int> getTileArea() const override;
    void refreshContainer() override;

    virtual bool isRowLayout() const { return rowLayout; }

    /** The axis fixed at construction (answers also while the container is being built). */
    bool hasRowLayout() const noexcept { return rowLayout; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* b) override;

    int getNumResizers() const noexcept { return resizers.size(); }
    InternalResizer* getResizer (int index) const { return resizers[index]; }

    /** Lays the children and resizers out in the area. */
    void layOutChildren (juce::Rectangle<int> area);

    juce::BigInteger wideResizers;
    bool animateNextLayout = false;

protected:
    void tileAdded (FloatingTile* t) override;
    void tileRemoved (FloatingTile* t) override;

private:
    friend class InternalResizer;

    void recreateResizers();
    void place (juce::Component& c, juce::Rectangle<int> area, int pos, int extent, bool isResizer);
    int axisStart (juce::Rectangle<int> r) const { return rowLayout ? r.getY() : r.getX(); }
    int axisExtent (juce::Rectangle<int> r) const { return rowLayout ? r.getHeight() : r.getWidth(); }

    const bool rowLayout;
    juce::OwnedArray<InternalResizer> resizers;
    std::unique_ptr<juce::ShapeButton> addButton;
};

class HorizontalTile : public ResizableFloatingTileContainer
{
public:
    explicit HorizontalTile (FloatingTile* parent) : ResizableFloatingTileContainer (parent, true) {}
    static juce::Identifier getPanelId() { return "HorizontalTile"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};

class VerticalTile : public ResizableFloatingTileContainer
{
public:
    explicit VerticalTile (FloatingTile* parent) : ResizableFloatingTileContainer (parent, false) {}
    static juce::Identifier getPanelId() { return "VerticalTile"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};

} // namespace quor
