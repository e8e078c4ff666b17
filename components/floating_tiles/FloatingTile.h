#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/PopupLookAndFeel.h"

#include <functional>

namespace quor
{

class FloatingTileContainer;
class FloatingTilePopup;

/** Where the tiles' message boxes go. Tests replace these; by default they show JUCE's
    asynchronous message box. Message thread. */
struct TileDialogs
{
    /** Title, text and an icon kind (0 info .. 3 error). */
    std::function<void (const juce::String&, const juce::String&, int)> showMessage;

    static TileDialogs& get();
    static void message (const juce::String& title, const juce::String& text, int icon);
};

/** A cell of the floating-tile layout: a component holding exactly one panel, with an
    optional 18-pixel title bar, fold, resize, move and close buttons, and its layout data.
    Tiles form a tree through containers; the root hosts the popups of its tree and handles
    its key presses. Message thread only.
*/
class FloatingTile : public juce::Component,
                     public juce::Button::Listener
{
public:
    enum TilePosition
    {
        Root = 0,
        InVerticalTile,
        InHorizontalTile,
        InTabs,
        InOtherContainer
    };

    /** The tile's nine layout properties, kept in one shared object: after a restore it is the
        very "LayoutData" object of the JSON, and every setter writes into it. A tile restored
        without one reads defaults; its first write (or export) makes a fresh default object. */
    class LayoutData : public ObjectWithDefaultProperties
    {
    public:
        enum LayoutDataIds
        {
            ID = 0,
            Size,
            Folded,
            Visible,
            ForceFoldButton,
            ForceShowTitle,
            MinSize,
            FocusKeyPress,
            FoldKeyPress,
            numLayoutDataIds
        };

        LayoutData() { resetToDefaults(); }

        juce::var toDynamicObject() const override;
        int fromDynamicObject (const juce::var& object) override;
        juce::var getDefaultProperty (int index) const override;
        int getNumDefaultableProperties() const override { return numLayoutDataIds; }
        juce::Identifier getDefaultablePropertyId (int index) const override;

        /** The largest size, minimum size or fold state a reader gives, in either direction:
            layout data from outside may hold any number, and a container adds the extents of
            up to LayoutJsonCheck::maxTiles children in an int. A larger one reads as this. */
        static constexpr double maxNumber = 1.0e6;

        juce::Identifier getID() const;
        void setId (const juce::String& id);
        double getCurrentSize() const;
        void setCurrentSize (double newSize);
        bool isAbsolute() const { return getCurrentSize() > 0.0; }
        bool isFolded() const;
        bool canBeFolded() const;
        void setFoldState (int state);
        bool isVisible() const;
        void setVisible (bool shouldBeVisible);
        bool mustShowFoldButton() const;
        int getForceTitleState() const;
        int getMinSize() const;
        void setMinSize (int s);
        void setForceShowTitle (int s);
        void setForceFoldButton (bool b);

        /** The keys from their texts: a key description, or "$name" for the first key that
            the key-mapping window above the component maps to that command. */
        juce::KeyPress getFocusKeyPress (const juce::Component* context = nullptr) const;
        juce::KeyPress getFoldKeyPress (const juce::Component* context = nullptr) const;

        /** The shared object (void for a tile restored without one). */
        const juce::var& getDataObject() const noexcept { return layoutDataObject; }

        /** The shared object, made with every default first when there is none. */
        juce::var& getOrCreateDataObject();

        void resetToDefaults();

        bool swapMode = false;

    private:
        juce::var read (int index) const;
        int readInt (int index) const;
        void write (int index, const juce::var& value);

        juce::var layoutDataObject;
    };

    /** The look of the tile's menus: section headers on a faint white band, items 26 high. */
    struct TilePopupLookAndFeel : public PopupLookAndFeel
    {
        void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         const juce::String& name) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;
    };

    /** Told, on the root, whenever the root's current popup changes (null: closed). */
    struct PopupListener
    {
        virtual ~PopupListener() = default;
        virtual void popupChanged (juce::Component* newContent) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PopupListener)
    };

    FloatingTile (MainController* mc, FloatingTileContainer* parent, const juce::var& data = {});
    ~FloatingTile() override;

    // ==== content ===========================================================

    /** Sets the content from a panel object (void: an empty panel). Layout JSON from outside
        is checked first (depth, tile count, finite sizes): a failure changes nothing and
        comes back as a located error. */
    juce::Result setContent (const juce::var& data);

    /** A panel of the registered type (the first registered for an unknown id). */
    void setContentByType (const juce::Identifier& type);

    /** Replaces the content by the given panel component (which the tile then owns). */
    void setNewContent (juce::Component* newContent);

    FloatingTileContent* getCurrentFloatingPanel() const;
    juce::Component* getContentComponent() const noexcept { return content.get(); }

    /** Takes the content out (the tile is left without one until it gets another). */
    std::unique_ptr<juce::Component> releaseContent();

    juce::String exportAsJSON() const;
    juce::Result loadFromJSON (const juce::String& text);

    const FloatingTileContent::Factory& getPanelFactory() const noexcept { return panelFactory; }

    /** True while a container builds its children from a layout (which the root checked). */
    static bool isRestoringLayout() noexcept;

    // ==== tree ==============================================================

    MainController* getMainController() const noexcept { return mainController; }
    FloatingTileContainer* getParentContainer() const noexcept { return parentContainer; }
    FloatingTile* getParentTile() const;
    FloatingTile* getRootFloatingTile();
    TilePosition getParentType() const;
    bool isEmpty() const;
    bool hasChildren() const;
    bool isParentOf (const FloatingTile* other) const;

    LayoutData& getLayoutData() noexcept { return layoutData; }
    const LayoutData& getLayoutData() const noexcept { return layoutData; }

    /** Asks the root's container to lay out again (reaching every nested container). */
    static void refreshParentContainer (FloatingTile* tile);
    void refreshRootLayout() { refreshParentContainer (this); }

    // ==== title and buttons =================================================

    bool showTitle() const;
    bool isFoldButtonShown() const;
    bool isCloseButtonShown() const;
    bool canMoveOrResize() const;
    bool isMoveButtonShown() const;
    bool isLayoutModeOn() const;
    bool canEditInLayout() const;
    bool canBeFolded() const { return layoutData.canBeFolded(); }
    bool isFolded() const { return layoutData.isFolded(); }

    /** The panel area: empty when folded, below an 18-pixel title when it shows. */
    juce::Rectangle<int> getContentBounds() const;

    juce::Button& getFoldButton() const noexcept { return *foldButton; }
    juce::Button& getCloseButton() const noexcept { return *closeButton; }
    juce::Button& getMoveButton() const noexcept { return *moveButton; }
    juce::Button& getResizeButton() const noexcept { return *resizeButton; }

    bool locked = false;
    bool closeHidesTile = false;
    bool layoutModeOn = false;

    /** Set by whoever builds the root: whether the settings panels of the tree fill their
        option lists when they are made. Only the root's value counts; tiles never change it. */
    bool settingsWindowFlag = true;

    /** 100 ms later, when the component still exists and shows, it takes the keyboard focus
        and repaints (how the key handling hands on the focus once layouts have settled). */
    static void focusSoon (juce::Component* c);

    /** The root's settingsWindowFlag. */
    bool getSettingsWindowFlag() const;

    /** Set by whoever builds the root inside a script interface: the script processor whose
        interface holds the tree (null elsewhere). Only the root's value counts: an interface
        panel anywhere below it, in any container, must not show that same interface. */
    const void* hostInterfaceProcessor = nullptr;

    /** The root's hostInterfaceProcessor. */
    const void* getHostInterfaceProcessor() const;

    /** Whether the tile is part of a script interface (its root was built for one, or it sits
        in a script content component at any depth): there the layout is the script's, and
        no tile or tab shows the tools that edit it. */
    bool isInScriptInterface() const;

    /** The menu number whose icon stands for the tile; -1 takes it from the panel type. */
    int iconIndex = -1;

    /** The icon of the tile: iconIndex's when set; a container's first child's; else the
        panel type's (menu number 1 without a panel, 0 for a type the registry lacks). */
    juce::Path getTileIcon() const;

    /** The cross of the close buttons (a tile's and a tab's), in a unit square. */
    static juce::Path createCloseIcon();

    bool isCloseButtonHovered() const noexcept { return closeButtonHovered; }
    // ==== actions ===========================================================

    /** Folds or unfolds (moving up while the tile is the only visible child); returns the tile
        that changed, null when none did. */
    FloatingTile* toggleFold();
    void setFoldedIfAllowed (bool shouldBeFolded);
    void forbidFolding();
    void toggleAbsoluteSize();
    void applyFixedSize();
    void restoreDefaultLayout();

    /** Exchanges the panels of two tiles; a tile and its ancestor cannot swap (an error box,
        nothing changes). False when nothing was swapped. */
    bool swapWith (FloatingTile* other);
    void setSwapMode (bool on, FloatingTile* source);
    void changeContainerType (const juce::Identifier& newType);

    /** The move button's menu: "Swap Position", "Edit JSON" and, for a container, the
        "Swap Container Type" sub-menu (Tabs 7, Horizontal Tile 5, Vertical Tile 6). */
    juce::PopupMenu createMoveButtonMenu();
    void performMoveButtonMenuItem (int result);
    void openJSONEditor();

    TilePopupLookAndFeel& getPopupLookAndFeel() noexcept { return popupLookAndFeel; }

    /** The close button's action. */
    void closeTile();

    void updateFoldIcon();
    void updateSizeIcon();
    void updateTooltips();
    void updateMouseHandling();

    // ==== popups ============================================================

    /** Shows a component in the root's popup next to the anchor (at a point in its
        coordinates); null closes the current popup. Returns the current popup. */
    FloatingTilePopup* showComponentInRootPopup (juce::Component* newComponent, juce::Component* anchor,
                                                 juce::Point<int> position);
    bool rootShowsPopup() const;
    FloatingTilePopup* getCurrentPopup() const noexcept { return currentPopup.get(); }
    int getNumDetachedPopups() const noexcept { return detachedPopups.size(); }
    void detachOrAttachPopup (FloatingTilePopup* p);
    void discardPopup (FloatingTilePopup* p);

    /** Listeners are held weakly; dead ones are dropped when the popup next changes. */
    void addPopupListener (PopupListener* l);
    void removePopupListener (PopupListener* l);

    /** Makes the component the owner of the tile's popup, its flag telling that it has one
        open. When the flag is already set (the owner clicked again) the owner is cleared, the
        root's popup closed and false returned; otherwise any previous owner is cleared, the
        flag set and true returned. */
    bool setPopupOwner (juce::Component* owner, bool& ownerFlag);

    /** Resets the owner's flag and repaints it, when it still exists, and forgets it. */
    void clearPopupOwner();
    juce::Component* getPopupOwner() const noexcept { return popupOwner.getComponent(); }

    /** A component for a popup, scrollable: returned as it is when it holds a resizable
        corner anywhere inside, else wrapped in a new ResizableViewport whose maximum height
        is the top-level component's. */
    juce::Component* putIntoViewport (juce::Component* c, bool shouldBeMaximised);

    /** A widget's popup of layout JSON: opens it (a tile made from the data, sized to the
        area, anchored at the area's position) in the root tile above the anchor, or closes
        the one it has open. Nothing inside a popup, without a tile above, or for data that is
        not an object; data that fails the layout check is logged and not shown. */
    static void toggleWidgetPopup (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area,
                                   juce::Component::SafePointer<juce::Component>& currentPopup);

    // ==== component =========================================================

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The buttons depend on where the tile is (a script interface shows none): laid out again. */
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button* b) override;

    int getTitleLeft() const noexcept { return titleLeft; }
    int getTitleRight() const noexcept { return titleRight; }

private:
    struct TileButton;
    friend class FloatingTileContainer;

    void loadContentInternal (const juce::var& data);
    void setCloseButtonHovered (bool isHovered);
    void contentChanged();
    bool handleKeyInTree (const juce::KeyPress& key);

    MainController* mainController;
    FloatingTileContainer* parentContainer;
    TilePopupLookAndFeel popupLookAndFeel; // first: the menus and buttons below are gone before it
    LayoutData layoutData;
    FloatingTileContent::Factory panelFactory;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::ShapeButton> closeButton, moveButton, foldButton, resizeButton;
    bool closeButtonHovered = false;
    int titleLeft = 0, titleRight = 0;
    juce::Component::SafePointer<FloatingTile> swapSource;

    std::unique_ptr<FloatingTilePopup> currentPopup;
    juce::OwnedArray<FloatingTilePopup> detachedPopups;
    juce::Array<juce::WeakReference<PopupListener>> popupListeners;
    juce::Component::SafePointer<juce::Component> popupOwner;
    bool* popupOwnerFlag = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTile)
};

} // namespace quor
