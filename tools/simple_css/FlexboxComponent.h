#pragma once

#include "tools/simple_css/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::simple_css
{

/** A styled flex-box container. Stand-in: it holds the selector it was built with, which the
    component selectors read; layout and painting arrive with the flex-box component itself. */
class FlexboxComponent : public juce::Component
{
public:
    explicit FlexboxComponent (const Selector& s) : selector (s) {}

    /** A styled text of one element type. Stand-in holding the element type only. */
    class SimpleTextDisplay : public juce::Component
    {
    public:
        explicit SimpleTextDisplay (ElementType type) : elementType (type) {}
        const ElementType elementType;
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

    const Selector selector;
};

/** A scrolling view of a styled container. Stand-in: it shows its content component, whose
    selectors stand for the viewport's. */
class FlexboxViewport : public juce::Component
{
public:
    explicit FlexboxViewport (juce::Component& contentToShow) : content (contentToShow) { addAndMakeVisible (content); }

    juce::Component& getContent() const { return content; }

private:
    juce::Component& content;
};

} // namespace quor::simple_css
