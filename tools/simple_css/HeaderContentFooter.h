#pragma once

#include "tools/simple_css/FlexboxComponent.h"

namespace quor::simple_css
{

/** The root frame of a styled window: owns the style-sheet collection (as the root) and a fixed
    tree "body" holding "#header", "#content" (a scrolling viewport or a plain container) and
    "#footer"; draws an inspection overlay of one element's margin, padding and name.
    Message thread only. */
class HeaderContentFooter : public juce::Component,
                            public CSSRootComponent
{
public:
    explicit HeaderContentFooter (bool useViewport, Animator::Clock clock = {});
    ~HeaderContentFooter() override;

    /** Makes the look-and-feel a frame installs with each new collection. The widget layer sets
        it at start-up to its style-sheet look-and-feel; null leaves the frame without one. */
    using LookAndFeelFactory = std::function<std::unique_ptr<juce::LookAndFeel> (CSSRootComponent&)>;
    static void setLookAndFeelFactory (LookAndFeelFactory f);

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    /** Hands the object's properties as variables to every sheet of the collection. */
    void setStyleVariables (juce::DynamicObject::Ptr variables);

    /** Installs the collection when the component still exists and is a frame. */
    static void applyCollectionDeferred (juce::WeakReference<juce::Component> target, const StyleSheet::Collection& c);

    /** Installs a collection: a new one (another first sheet) also gets its at-rules resolved,
        the style variables, the animator and a new look-and-feel; then the body takes it. */
    void setCollection (const StyleSheet::Collection& c);

    /** Called after a new collection was installed. */
    virtual void styleSheetCollectionChanged() {}

    FlexboxContainer& getContent() { return *content; }
    juce::Component& getContentComponent() { return *dynamic_cast<juce::Component*> (content.get()); }

    struct Inspection
    {
        juce::WeakReference<juce::Component> component;
        juce::Rectangle<float> bounds;
        juce::String label;
    };

    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    Inspection inspection;
    FlexboxComponent body;
    FlexboxComponent header;
    std::unique_ptr<FlexboxContainer> content;
    FlexboxComponent footer;
    juce::DynamicObject::Ptr styleVariables;
};

} // namespace quor::simple_css
