/*
 * Builds the fixed body, header, content and footer tree of a styled frame and feeds it from the
 * one collection the frame holds as root. A collection enters through setCollection, which
 * prepares it (at-rules, variables, animator, look-and-feel) before body.applyCollection hands it
 * down the tree. Style variables are remembered so that they can be given again to a later
 * collection. Painting over the children uses the same collection to show the box of the inspected
 * element.
 */
#include "tools/simple_css/HeaderContentFooter.h"

namespace quor::simple_css
{

namespace
{
HeaderContentFooter::LookAndFeelFactory& factory()
{
    // One factory shared by all frames. Changing it does not touch a look-and-feel already
    // installed; a frame asks again when it gets its next new collection.
    static HeaderContentFooter::LookAndFeelFactory f;
    return f;
}

std::unique_ptr<FlexboxContainer> makeContent (bool useViewport)
{
    // Both variants carry "#content", so the same style rules match whether the content scrolls or
    // not.
    if (useViewport)
        return std::make_unique<FlexboxViewport> (Selector ("#content"));

    return std::make_unique<FlexboxComponent> (Selector ("#content"));
}
} // namespace

void HeaderContentFooter::setLookAndFeelFactory (LookAndFeelFactory f) { factory() = std::move (f); }

HeaderContentFooter::HeaderContentFooter (bool useViewport, Animator::Clock clock)
    : CSSRootComponent (std::move (clock)),
      body (Selector (ElementType::Body)),
      header (Selector ("#header")),
      content (makeContent (useViewport)),
      footer (Selector ("#footer"))
{
    body.setDefaultStyleText ("display: flex; flex-direction: column;");
    header.setDefaultStyleText ("width: 100%;height: auto;");
    // Header and footer take their own height, and flex-grow gives the content what is left of the
    // column.
    content->setDefaultStyleText ("width: 100%;flex-grow: 1;display: flex;");
    footer.setDefaultStyleText ("width: 100%; height: auto; display:flex;");

    addAndMakeVisible (body);
    body.addFlexChild (header);
    body.addFlexChild (getContentComponent());
    body.addFlexChild (footer);

    // Takes the tree through applyCollection once with no sheets, so it is set up before the first
    // setCollection.
    StyleSheet::Collection empty;
    empty.setAnimator (&animator);
    body.applyCollection (empty);
}

HeaderContentFooter::~HeaderContentFooter()
{
    // The component must let go of the look-and-feel before the member that owns it is destroyed.
    setLookAndFeel (nullptr);
}

void HeaderContentFooter::resized()
{
    body.setBounds (getLocalBounds());
    // setBounds calls resized() only when the size changes; the direct call forces a layout pass
    // in the other cases too.
    body.resized();
    body.repaint();
}

void HeaderContentFooter::setStyleVariables (juce::DynamicObject::Ptr variables)
{
    if (variables != styleVariables)
        styleVariables = variables;

    if (styleVariables == nullptr)
        return;

    // Also runs when the same object is passed again, so values changed inside it reach the
    // sheets.
    for (const auto& p : styleVariables->getProperties())
        css.setPropertyVariable (p.name, p.value);
}

void HeaderContentFooter::applyCollectionDeferred (juce::WeakReference<juce::Component> target, const StyleSheet::Collection& c)
{
    // The weak reference turns null once the component is deleted, and the cast then yields null
    // and nothing happens.
    if (auto* frame = dynamic_cast<HeaderContentFooter*> (target.get()))
        frame->setCollection (c);
}

void HeaderContentFooter::setCollection (const StyleSheet::Collection& c)
{
    // Compares the first sheets by address, not by content. Two empty collections both give null
    // and count as unchanged.
    auto* currentFirst = css.list.isEmpty() ? nullptr : css.list.getFirst().get();
    auto* newFirst = c.list.isEmpty() ? nullptr : c.list.getFirst().get();

    if (currentFirst != newFirst)
    {
        css = c;

        if (std::unique_ptr<StyleSheet::Collection::DataProvider> provider (createDataProvider()); provider != nullptr)
            css.performAtRules (provider.get());

        // The assignment above replaced the sheets, so the remembered variables have to be set
        // again.
        if (styleVariables != nullptr)
            for (const auto& p : styleVariables->getProperties())
                css.setPropertyVariable (p.name, p.value);

        css.setAnimator (&animator);

        auto newLookAndFeel = factory() != nullptr ? factory() (*this) : nullptr;

        if (&getLookAndFeel() != newLookAndFeel.get())
            setLookAndFeel (newLookAndFeel.get());

        // Releases the previous look-and-feel, which is possible only now that the component
        // points to the new one or to none.
        lookAndFeel = std::move (newLookAndFeel);
        // Runs before the body takes the collection, so an override sees the new css but a tree
        // still styled by the old one.
        styleSheetCollectionChanged();
    }

    css.setAnimator (&animator);
    body.applyCollection (css);
}

void HeaderContentFooter::paintOverChildren (juce::Graphics& g)
{
    const auto b = inspection.bounds;

    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto frame = getLocalBounds().toFloat();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    // Four strips darken all but the inspected box. The side strips take the full height and the
    // others only the box's width, so none overlap and darken twice. For a box at (100, 50) sized
    // 200 x 80 in an 800 x 600 frame, the right strip is (300, 0, 500, 600) and the bottom one
    // (100, 130, 200, 470).
    g.fillRect (juce::Rectangle<float> (b.getX(), 0.0f, b.getWidth(), b.getY()).getIntersection (frame));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, b.getX(), h).getIntersection (frame));
    g.fillRect (juce::Rectangle<float> (b.getRight(), 0.0f, w - b.getRight(), h).getIntersection (frame));
    g.fillRect (juce::Rectangle<float> (b.getX(), b.getBottom(), b.getWidth(), h - b.getBottom()).getIntersection (frame));

    g.setColour (juce::Colour (0xff90ffb1).withAlpha ((juce::uint8) 76));
    g.drawRect (b, 1.0f);

    g.setColour (juce::Colour (0xff90ffb1));
    const juce::Font font ("Consolas", 14.0f, juce::Font::plain);
    g.setFont (font);

    const auto textWidth = juce::jmin (w, font.getStringWidthFloat (inspection.label));
    const auto areaHeight = juce::jmin (h, b.getHeight() + 40.0f);
    // The label area reaches 20 px above and below the box, then is pushed back inside the frame.
    // A box at y 50 puts the text above it; one at y 10 with height 80 moves the area to 0..120,
    // and the text goes below the box.
    auto label = juce::Rectangle<float> (textWidth, areaHeight).withCentre (b.getCentre());
    label.setPosition (juce::jlimit (0.0f, juce::jmax (0.0f, w - textWidth), label.getX()),
                       juce::jlimit (0.0f, juce::jmax (0.0f, h - areaHeight), label.getY()));
    g.drawText (inspection.label, label,
                b.getY() > 20.0f ? juce::Justification::centredTop : juce::Justification::centredBottom, true);

    if (inspection.component == nullptr)
        return;

    auto sheet = css.getForComponent (inspection.component.get());

    if (sheet == nullptr)
        return;

    const PseudoState plain (0);
    // The inspected bounds include the margin: taking it off gives the border box, and taking the
    // padding off that gives the content box.
    const auto borderBox = sheet->getArea (b, { "margin", plain });
    const auto contentBox = sheet->getArea (borderBox, { "padding", plain });

    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (b.toNearestInt());
        // Cutting the inner box out of the clip leaves just the margin ring to fill; the next
        // block does the same for the padding.
        g.excludeClipRegion (borderBox.toNearestInt());
        g.fillAll (juce::Colour (0xffb08354).withAlpha ((juce::uint8) 84));
    }

    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (borderBox.toNearestInt());
        g.excludeClipRegion (contentBox.toNearestInt());
        g.fillAll (juce::Colour (0xffb8c37f).withAlpha ((juce::uint8) 84));
    }

    g.setColour (juce::Colour (0xffb8c37f));
    g.drawRect (borderBox, 1.0f);
    g.drawRect (contentBox, 1.0f);
    g.setColour (juce::Colour (0xffb08354));
    g.drawRect (b, 1.0f);
}

} // namespace quor::simple_css
