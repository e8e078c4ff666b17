#pragma once

#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/look_and_feel/PopupLookAndFeel.h"

namespace quor
{

/** The "Tabs" container: one child tile at a time under a 24-pixel row of tabs, every child
    the content of one tab in the children's order. Each tab has a close button, a button
    after the last tab adds an empty tab, and a right click on a tab opens its menu (rename,
    export, replace, close, move, sort). The back and forward mouse buttons step through the
    tabs. Inside a script interface the tabs are the script's layout: no tab has a close
    button, there is no add button and a right click opens no menu.

    Properties after the container's nine: 9 "CurrentTab" (the selected index, -1 for none)
    and 10 "CycleKeyPress" (the id of the shortcut that selects the next tab). Colours:
    "bgColour" 0xff515151 (the bar), "textColour" white (the tab texts), "itemColour1"
    0xff666666 (the selected tab and the line under the bar).

    Message thread only.
*/
class FloatingTabComponent : public FloatingTileContainer,
                             public juce::TabbedComponent,
                             private juce::Button::Listener
{
public:
    enum TabPropertyIds
    {
        CurrentTab = numContainerPropertyIds,
        CycleKeyPress,
        numTabPropertyIds
    };

    /** The menu item numbers of a tab's right-click menu. */
    enum MenuItem
    {
        renameTab = 1,
        exportTab,
        replaceTab,
        closeAllTabs,
        moveToFront,
        sortTabs,
        closeOtherTabs
    };

    static constexpr int tabBarDepth = 24;

    /** The raw modifier flags of the back and forward mouse buttons (JUCE 7.0.5 names no
        constants for them, and its Linux peer does not yet report those buttons). */
    static constexpr int backButtonFlag = 0x80, forwardButtonFlag = 0x100;

    /** A tab's close button: asks before a tab with a panel goes. */
    class CloseButton : public juce::ShapeButton,
                        private juce::Button::Listener
    {
    public:
        CloseButton();

    private:
        void buttonClicked (juce::Button*) override;
    };

    /** Draws the tab bar: tab widths from the text, the selected tab in "itemColour1", the
        texts in the panel's "textColour". */
    class LookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        int getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth) override;
        juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton& button, juce::Rectangle<int>& textArea,
                                                               juce::Component& extraComp) override;
        void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
        void drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;

        /** The outline of a tab over the rectangle: slanted top corners. */
        static juce::Path getTabShape (juce::Rectangle<float> r);
    };

    explicit FloatingTabComponent (FloatingTile* parent);
    ~FloatingTabComponent() override;

    static juce::Identifier getPanelId() { return "Tabs"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    juce::String getTitle() const override { return {}; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numTabPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    juce::Rectangle<int> getTileArea() const override;
    void refreshContainer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void popupMenuClickOnTab (int tabIndex, const juce::String& tabName) override;

    /** The menu a right click on the tab opens. */
    juce::PopupMenu createTabMenu (int tabIndex) const;

    /** Carries out one item of the tab's menu (what a pick from createTabMenu does). */
    void performTabMenuItem (int tabIndex, int item);

    /** What the tab's close button does: asks "Delete tab" for a tab with a panel, then
        removes the tile when the answer is yes or the tile is empty. */
    void closeTab (int tabIndex);

    /** The tab whose content is the tile, -1 for none. */
    int getTabIndexOf (const FloatingTile* tile) const;
    FloatingTile* getTileOfTab (int tabIndex) const;

    /** The tab a tile's title gives: the panel's best title (getDisplayTitle: its run-time
        title, else its custom title, else its type's), "Untitled" when that is empty. */
    static juce::String getTabNameFor (const FloatingTile& tile);

    const juce::Identifier& getCycleKeyPress() const noexcept { return cycleKeyPress; }

    /** Selects the tab delta steps on, wrapping at both ends (no tab selected counts as
        the one before the first); nothing without tabs. */
    void selectTabStep (int delta);
    juce::ShapeButton& getAddButton() const noexcept { return *addButton; }

    /** Whether the tabs offer their close and add buttons: a dynamic container that is not
        part of a script interface. */
    bool showsLayoutTools() const;

protected:
    void tileAdded (FloatingTile* t) override;
    void tileRemoved (FloatingTile* t) override;

private:
    void buttonClicked (juce::Button* b) override;
    bool isPartOfScriptInterface() const;
    void moveTab (int from, int to, bool animate);
    void showLastTabAfterChange();
    void sortTabsByConnection();

    juce::Identifier cycleKeyPress;
    std::unique_ptr<juce::ShapeButton> addButton;
    PopupLookAndFeel popupLookAndFeel;
    LookAndFeel tabLookAndFeel;
};

} // namespace quor
