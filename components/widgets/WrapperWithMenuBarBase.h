#pragma once

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** Wraps one content component (the node-graph editor) in a zoomable, drag-scrollable viewport
    (zoom at most 1.5) under a 24-pixel menu bar that a subclass fills with buttons, spacers and
    an optional bookmark box. The bar is laid out left to right, 3 px between items, never past
    its width; buttons whose state may change are repainted ten times a second; bookmarks are
    the children of the subclass's tree ("ID" shown, "Value" a ";"-joined list).

    Message thread only.
*/
class WrapperWithMenuBarBase : public juce::Component,
                               public juce::ComboBox::Listener,
                               public ZoomableViewport::ZoomListener,
                               public juce::Timer
{
public:
    static constexpr int barHeight = 24;
    static constexpr int itemGap = 3;

    /** An empty 10 x 24 item that only takes space. */
    struct Spacer : public juce::Component
    {
        Spacer() { setSize (10, barHeight); }
    };

    /** A bar button whose look follows a state: repainted when the function says so. */
    struct ButtonWithStateFunction
    {
        virtual ~ButtonWithStateFunction() = default;
        virtual bool hasChanged() = 0;
    };

    explicit WrapperWithMenuBarBase (juce::Component* contentComponent);
    ~WrapperWithMenuBarBase() override;

    /** Called with the content after every layout. */
    std::function<void (juce::Component*)> layoutCallback;

    virtual void addBarItems() = 0;
    virtual bool isValid() const { return true; }
    virtual int addBookmark() { return -1; }
    virtual void recallBookmark (const juce::StringArray& values) = 0;
    virtual juce::ValueTree getBookmarkTree() = 0;
    virtual void addButton (const juce::String& name) = 0;

    void addSpacer();
    void addBookmarkBox();
    void rebuildBar();

    /** Appends a component the wrapper owns to the bar and shows it. */
    void addBarItem (juce::Component* c);

    ZoomableViewport& getViewport() noexcept { return *viewport; }
    juce::ComboBox* getBookmarkBox() const noexcept { return bookmarkBox; }
    int getNumBarItems() const noexcept { return barItems.size(); }
    juce::Component* getBarItem (int index) const noexcept { return barItems[index]; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void zoomChanged (float) override {}
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    void rebuildBookmarks();

    std::unique_ptr<ZoomableViewport> viewport;
    juce::OwnedArray<juce::Component> barItems;
    GlobalQuorLookAndFeel glaf;
    juce::ComboBox* bookmarkBox = nullptr;
    valuetree::ChildListener bookmarkListener;
};

} // namespace quor
