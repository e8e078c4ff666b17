#pragma once

#include "tools/helpers/ScrollbarFader.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/Selector.h"

#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace quor::simple_css
{

/** Every component whose children are laid out from style sheets implements this as its second
    base (after juce::Component). Message thread only. */
class FlexboxContainer
{
public:
    virtual ~FlexboxContainer() = default;

    /** A style text used unless the component already has one. */
    virtual void setDefaultStyleText (const juce::String& text) = 0;

    /** Takes the sheets of the component and its children from the collection, recursively. */
    virtual void applyCollection (StyleSheet::Collection& collection) = 0;

    /** Adds a child that takes part in the layout. */
    virtual void addFlexChild (juce::Component& child) = 0;

    /** Applies each child's "display" and lays the component out again. */
    virtual void refreshVisibilityAndLayout() = 0;

    /** While set, the next layout pass also lays out child containers whose size it left unchanged. */
    bool relayoutChildren = true;
};

/** A styled container: finds its sheet and its children's sheets through the nearest
    CSSRootComponent, paints its own box with the renderer and lays its children out as a
    juce::FlexBox built from the sheets (gap, order, absolute children, "display: none" and
    per-child overrides, auto sizes). Message thread only: layout, painting and sheet changes
    run there; nothing is locked. */
class FlexboxComponent : public juce::Component,
                         public FlexboxContainer
{
public:
    explicit FlexboxComponent (const Selector& s);
    ~FlexboxComponent() override;

    /** A styled text of one element type; its flex item is the text's size, 4 px wider. */
    class SimpleTextDisplay : public juce::Component
    {
    public:
        explicit SimpleTextDisplay (ElementType type);

        void paint (juce::Graphics& g) override;

        /** Stores a new text and lays the whole styled tree out again. */
        void setText (const juce::String& newText);

        const ElementType elementType;
        juce::String text;
    };

    /** How an owner overrides the sheet's visibility of one child. */
    struct VisibilityOverride
    {
        bool forceVisible = false;  ///< takes part and stays visible even with "display: none"
        bool forceHidden = false;   ///< hidden and left out; wins over forceVisible
        bool forceInclude = false;  ///< takes part whatever its visibility
    };

    /** The flex box of one layout pass. */
    struct LayoutData
    {
        juce::Rectangle<float> area;
        juce::FlexBox flexBox;
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> absoluteChildren;
    };

    /** Reading and writing the "class", "id", "style" and "inline-style" properties of any
        component; every writer drops the component's cached sheet in its root's collection.
        Message thread only. */
    struct Helpers
    {
        static std::vector<Selector> getClassSelectorFromComponent (juce::Component* c);
        static std::vector<Selector> getSelectorsForComponent (juce::Component* c);
        static Selector getTypeSelector (juce::Component& c);
        static Selector getIdSelector (juce::Component* c);
        static juce::String getSelectorText (juce::Component* c);
        static juce::String getInlineStyle (juce::Component* c);

        static void writeDefaultStyle (juce::Component& c, const juce::String& text);
        static void appendStyleText (juce::Component& c, const juce::String& text);
        static void setInlineStyle (juce::Component& c, const juce::String& text);

        /** Class names keep at most maxClassNameLength characters. */
        static void writeClassSelectors (juce::Component* c, const std::vector<Selector>& selectors, bool append);
        static void writeSelectorsToProperties (juce::Component* c, const juce::StringArray& selectorTexts);

        /** Drops the component's cached sheet in the collection of its nearest root. */
        static void invalidateCache (juce::Component* c);

        static constexpr int maxClassNameLength = 999;
    };

    // Container interface
    void setDefaultStyleText (const juce::String& text) override;
    void applyCollection (StyleSheet::Collection& collection) override;
    void addFlexChild (juce::Component& child) override;
    void refreshVisibilityAndLayout() override;

    void paint (juce::Graphics& g) override;

    /** One layout pass. */
    void resized() override;

    void childrenChanged() override;

    /** addFlexChild, then the child's sheets from the root's collection when it is a container. */
    void addStyledFlexChild (juce::Component& child);

    /** refreshVisibilityAndLayout here and on every container above, nearest first. */
    void refreshUpwards();

    void setRootComponent (CSSRootComponent* r) { rootComponent = r; }

    /** A ".spacer" child that grows. */
    void addSpacer();

    /** A text child of textElementType, owned by this component. */
    SimpleTextDisplay* addTextElement (const juce::StringArray& selectors, const juce::String& text);

    /** Hands this component's id and classes to its first child, which then fills it. */
    void turnIntoWrapper();

    /** The button's normal, over and down colours from its sheet's "background" for the plain, hover and checked states. */
    void updateShapeButtonColours (juce::ShapeButton& b);

    // Layout queries
    bool isIncludedInLayout (juce::Component* child) const;
    std::pair<juce::Component*, juce::Component*> getFirstAndLastChild();
    LayoutData createFlexBox();
    void setClassEnabled (const Selector& s, bool add);
    float getAutoHeightForWidth (float width);
    float getAutoWidthForHeight (float height);
    juce::FlexItem getFlexItemOfFirstChild (juce::Rectangle<float> area);
    static float clampHeight (const juce::FlexItem& item);

    /** The sheet of a child, null when it has none (an entry is made either way). */
    StyleSheet::Ptr getChildSheet (juce::Component* child) { return childSheets[child]; }

    bool wrapperMode = false;
    std::map<juce::Component*, VisibilityOverride> visibilityOverrides;
    ElementType textElementType = ElementType::Paragraph;
    CSSRootComponent* rootComponent = nullptr;
    bool applyMargin = true;
    juce::OwnedArray<juce::Component> spacers;
    juce::OwnedArray<SimpleTextDisplay> textDisplays;
    Selector selector;
    StyleSheet::Ptr css;
    std::unordered_map<juce::Component*, StyleSheet::Ptr> childSheets;

private:
    /** What a layout pass reads from a child's sheet, kept until the sheet is replaced, writes
        into it (its change count moves) or a transition runs on it; the flex item also until
        the area or the child's text changes. Children that are containers or markdown displays
        size themselves from their content: their items are never kept. */
    struct CachedChild
    {
        enum class Kind
        {
            plain,
            button,   ///< kept with its text
            text,     ///< a SimpleTextDisplay, kept with its text
            measured  ///< a container or markdown display: its item is read on every pass
        };

        juce::Component* component = nullptr;
        Kind kind = Kind::plain;
        StyleSheet::Ptr sheet; ///< null while nothing is kept
        juce::uint32 changeCount = 0;
        int position = 0;
        int order = -1;
        bool hasItem = false;
        int flagsWritten = -1; ///< the "first-child" (1) and "last-child" (2) flags last written
        juce::Rectangle<float> area;
        juce::String text;
        juce::FlexItem item;
    };

    /** The children of one layout pass in child order, with their sheets and cache entries. */
    struct LayoutPass
    {
        struct Child
        {
            juce::Component* component;
            int index;
            StyleSheet* sheet;
            CachedChild* cached;
            int order;
            int position;
        };

        std::vector<Child> children;
        juce::Component* first = nullptr;
        juce::Component* last = nullptr;
    };

    LayoutPass collectLayoutPass();
    CachedChild& updateCachedChild (size_t index, juce::Component* child, const StyleSheet::Ptr& sheet);
    juce::FlexItem getCachedFlexItem (CachedChild& e, juce::Component* child, StyleSheet& sheet, juce::Rectangle<float> area);

    float gapFor (juce::Rectangle<float> area, bool halve) const;

    std::vector<CachedChild> layoutCache; ///< by child index; cleared when the children change
};

/** A scrolling styled container: a vertical juce::Viewport over a FlexboxComponent whose
    height follows its content; the viewport applies the margin itself. Message thread only. */
class FlexboxViewport : public juce::Component,
                        public FlexboxContainer
{
public:
    explicit FlexboxViewport (const Selector& s);
    ~FlexboxViewport() override;

    void resized() override;

    void setDefaultStyleText (const juce::String& text) override;
    void applyCollection (StyleSheet::Collection& collection) override;
    void addFlexChild (juce::Component& child) override;
    void refreshVisibilityAndLayout() override;

    FlexboxComponent& getContent() const { return *content; }

    static constexpr int scrollBarThickness = 13;

    juce::Viewport viewport;
    ScrollbarFader fader;
    std::unique_ptr<FlexboxComponent> content;
    Selector selector;
    StyleSheet::Ptr css;
};

/** Walks the containers of a tree depth-first in child order (components that are no containers
    are passed over, their children are still walked) until f returns true. */
bool callRecursiveOnContainers (juce::Component* root, const std::function<bool (FlexboxContainer&)>& f);

} // namespace quor::simple_css
