// Style-sheet drawing and layout against JUCE's own in the same run (thread CPU time, median
// of paired rounds):
// - 500 styled buttons painted through the renderer against juce::LookAndFeel_V4 painting the
//   same buttons (target: at most 4 x);
// - a blurred drop shadow repainted unchanged from its cache against a plain fill of its area
//   (target: at most 2 x);
// - 10,000 flex children laid out from their sheets against juce::FlexBox laying out the same
//   items (target: at most 1.5 x);
// - styling 10,000 children from scratch against styling 1,000 children ten times (the cost of
//   one lookup must not grow with the number of styled components; target: at most 1.5 x).

#include "bench/PairedRatio.h"
#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/Renderer.h"

#include <iostream>

namespace
{
using namespace quor::simple_css;

// A component that carries its own style sheet, parsed from the given text. Each row builds one,
// so no sheets or styled components are shared between rows.
struct Root : public juce::Component, public CSSRootComponent
{
    explicit Root (const juce::String& code)
    {
        // Without the timer no animation updates come due while a row is being timed.
        animator.stopTimer();
        Parser parser (code);
        parser.parse();
        css = parser.createCollection();
        css.setAnimator (&animator);
    }
};

// An odd number, so the median is a single middle round. The shadow row takes five times as many.
constexpr int rounds = 9;

// The target is printed beside the ratio for the reader; nothing is compared or failed here.
void print (const char* what, double ratio, double target)
{
    std::cout << what << ": " << ratio << " x (target at most " << target << " x)\n";
}
// Both sides draw only the background and the text, by direct calls, so JUCE's component painting
// is in neither time.
void styledButtonsRow()
{
    Root root ("button { background-color: #333333; color: #ffffff; font-size: 14px; border-radius: 4px; padding: 4px;"
               " border: 1px solid #888888; }");
    juce::OwnedArray<juce::TextButton> buttons;

    for (int i = 0; i < 500; ++i)
    {
        auto* b = buttons.add (new juce::TextButton ("Button " + juce::String (i)));
        root.addAndMakeVisible (b);
        // The buttons all lie at the same place and size as the image, so each paint covers all of
        // its 100 x 24 pixels.
        b->setBounds (0, 0, 100, 24);
    }

    juce::Image image (juce::Image::ARGB, 100, 24, true);
    juce::LookAndFeel_V4 v4;

    // The first function is the baseline and the second the one judged, so a ratio above 1 means
    // the style sheets are slower.
    const auto ratio = quor::bench::medianPairedRatio (
        rounds,
        [&]
        {
            juce::Graphics g (image);
            for (auto* b : buttons)
            {
                v4.drawButtonBackground (g, *b, b->findColour (juce::TextButton::buttonColourId), false, false);
                v4.drawButtonText (g, *b, false, false);
            }
        },
        [&]
        {
            juce::Graphics g (image);
            for (auto* b : buttons)
            {
                // The lookup is part of the measured paint. The cache is not cleared in this row,
                // so the sheets are not styled from scratch in every round.
                auto sheet = root.css.getForComponent (b);
                Renderer r (b, root.stateWatcher);
                // State 0 goes to both the renderer and the watcher before drawing, to match the
                // baseline, which draws the buttons neither highlighted nor down.
                r.setPseudoClassState (0, true);
                root.stateWatcher.setPseudoState (b, sheet, 0);
                r.drawBackground (g, { 0.0f, 0.0f, 100.0f, 24.0f }, sheet);
                r.renderText (g, { 0.0f, 0.0f, 100.0f, 24.0f }, b->getButtonText(), sheet);
            }
        });
    print ("500 styled buttons against LookAndFeel_V4", ratio, 4.0);
}

void cachedShadowRow()
{
    Root root ("div { background-color: #336699; box-shadow: 4px 4px 16px #000000; }");
    juce::Component box;
    root.addAndMakeVisible (box);
    box.setBounds (0, 0, 200, 100);
    // Looked up once, outside the timed functions, so that this row measures drawing alone.
    auto sheet = root.css.getForComponent (&box);
    juce::Image image (juce::Image::ARGB, 260, 160, true);
    // Leaves 30 pixels free on each side of the 260 x 160 image. The shadow's offset of 4 and blur
    // of 16 add up to 20, so it is not cut off at the edge.
    const juce::Rectangle<float> area (30.0f, 30.0f, 200.0f, 100.0f);

    const auto ratio = quor::bench::medianPairedRatio (
        rounds * 5,
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                juce::Graphics g (image);
                g.setColour (juce::Colour (0xff336699));
                // The box grown by 24 pixels per side, 248 x 148, stands for the area of box and
                // shadow together.
                g.fillRect (area.expanded (24.0f));
            }
        },
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                juce::Graphics g (image);
                // A new renderer for each repaint: a shadow kept only inside the renderer would
                // have to be blurred again every time.
                Renderer r (&box, root.stateWatcher);
                r.setPseudoClassState (0, true);
                root.stateWatcher.setPseudoState (&box, sheet, 0);
                r.drawBackground (g, area, sheet);
            }
        });
    print ("a cached drop shadow repainted against a plain fill of its area", ratio, 2.0);
}

void flexLayoutRow()
{
    // The sheet has to describe the same layout as the juce::FlexBox below. A gap of 2 matches
    // margins of 1 on both sides of an item: either way 83 items of 10 pixels fit into a width of
    // 1000, which makes 121 lines for 10,000 children.
    Root root ("#box { display: flex; flex-wrap: wrap; gap: 2px; } .item { width: 10px; height: 10px; flex-grow: 1; }");
    FlexboxComponent box (Selector ("#box"));
    root.addAndMakeVisible (box);
    juce::OwnedArray<juce::Component> children;

    for (int i = 0; i < 10000; ++i)
    {
        auto* c = children.add (new juce::Component());
        // Written before the child is added and the collection applied, so that the .item rule can
        // match it.
        FlexboxComponent::Helpers::writeSelectorsToProperties (c, { ".item" });
        box.addFlexChild (*c);
    }

    root.setBounds (0, 0, 1000, 1000);
    box.setBounds (0, 0, 1000, 1000);
    box.applyCollection (root.css);

    // The second function calls resized directly, because setBounds with an unchanged size would
    // not trigger a layout.
    const auto ratio = quor::bench::medianPairedRatio (
        rounds,
        [&]
        {
            // Built anew in every round, so the baseline includes the cost of filling in 10,000
            // items.
            juce::FlexBox flex;
            flex.flexWrap = juce::FlexBox::Wrap::wrap;
            flex.alignItems = juce::FlexBox::AlignItems::center;
            flex.alignContent = juce::FlexBox::AlignContent::center;

            for (auto* c : children)
                flex.items.add (juce::FlexItem (*c).withWidth (10.0f).withHeight (10.0f).withFlex (1.0f).withMargin (1.0f));

            flex.performLayout (juce::Rectangle<float> (0.0f, 0.0f, 1000.0f, 1000.0f));
        },
        [&] { box.resized(); });
    print ("10,000 flex children laid out from their sheets against juce::FlexBox", ratio, 1.5);
}

void stylingScaleRow()
{
    Root root ("#box { display: flex; } .item { width: 10px; height: 10px; } * { font-size: 13px; }");
    juce::Component small, large;
    root.addAndMakeVisible (small);
    root.addAndMakeVisible (large);
    // Both parents carry the same id and so match the same rules; they differ only in their number
    // of children.
    small.getProperties().set ("id", "box");
    large.getProperties().set ("id", "box");
    juce::OwnedArray<juce::Component> children;

    auto fill = [&] (juce::Component& parent, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            auto* c = children.add (new juce::Component());
            FlexboxComponent::Helpers::writeSelectorsToProperties (c, { ".item" });
            parent.addAndMakeVisible (c);
        }
    };

    fill (small, 1000);
    fill (large, 10000);

    // Dropping the cache first forces a fresh lookup for every child. A missing sheet stops the
    // program, since the row would otherwise time lookups that style nothing.
    auto style = [&root] (juce::Component& parent)
    {
        root.css.clearCache();

        for (auto* c : parent.getChildren())
            if (root.css.getForComponent (c) == nullptr)
                std::abort();
    };

    // Both sides make 10,000 lookups, but the small one clears the cache after every 1,000. If a
    // lookup searched all components styled so far, the large side would take about ten times as
    // long, far above the target of 1.5.
    const auto ratio = quor::bench::medianPairedRatio (
        rounds,
        [&]
        {
            for (int i = 0; i < 10; ++i)
                style (small);
        },
        [&] { style (large); });
    print ("styling 10,000 children against 1,000 children ten times", ratio, 1.5);
}
} // namespace

int main()
{
    // Must come before the rows and outlive them, as they create components and draw text.
    juce::ScopedJuceInitialiser_GUI gui;

    styledButtonsRow();
    cachedShadowRow();
    flexLayoutRow();
    stylingScaleRow();
    return 0;
}
