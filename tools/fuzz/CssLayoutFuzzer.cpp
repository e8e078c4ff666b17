// libFuzzer entry for what a style sheet makes the flex-box layout and the renderer do.
//
// The input is a style sheet (bytes before a zero byte). It styles a fixed tree: a root with a
// column container, a scrolling container, nested containers, text children, spacers,
// absolutely placed children and plain components (64 children in all). The tree is laid out
// at three sizes, every auto size is measured, and every element's flex item, text size and
// box, text and image drawing run into a 64 x 64 image. A crash, a sanitizer report, a
// non-finite bound or a hang is a finding.
//
//   ./quor-css-layout-fuzzer -max_total_time=600 -max_len=4096 /tmp/css-layout tools/fuzz/seeds/css-layout

#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/Renderer.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"

#include <cstring>

namespace
{
using namespace quor::simple_css;

struct Root : public juce::Component, public CSSRootComponent
{
    Root() { animator.stopTimer(); }
};

void check (juce::Rectangle<int> r)
{
    if (std::abs ((juce::int64) r.getX()) > (1 << 30) || r.getWidth() < 0 || r.getHeight() < 0)
        __builtin_trap();
}

void check (float v)
{
    if (! std::isfinite (v))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::keepJuceRuntime();

    const auto* chars = reinterpret_cast<const char*> (data);
    const auto* zero = static_cast<const char*> (std::memchr (chars, 0, size));
    const auto length = zero != nullptr ? (size_t) (zero - chars) : size;

    Parser parser (juce::String::fromUTF8 (chars, (int) length));

    if (parser.parse().failed())
        return 0;

    Root root;
    FlexboxComponent column (Selector ("#column"));
    FlexboxViewport list (Selector ("#list"));
    FlexboxComponent inner (Selector (".inner"));
    juce::OwnedArray<juce::Component> plain;
    juce::TextButton button ("Button text");

    root.addAndMakeVisible (column);
    column.addFlexChild (list);
    column.addFlexChild (inner);
    column.addFlexChild (button);
    column.addSpacer();

    for (int i = 0; i < 60; ++i)
    {
        auto* c = plain.add (new juce::Component());
        FlexboxComponent::Helpers::writeSelectorsToProperties (c, { ".item", ".n" + juce::String (i % 4) });
        (i % 3 == 0 ? (FlexboxContainer&) list : i % 3 == 1 ? (FlexboxContainer&) inner : (FlexboxContainer&) column).addFlexChild (*c);
    }

    inner.addTextElement ({ ".label" }, "Some text");
    column.addTextElement ({}, "");

    root.css = parser.createCollection();
    root.css.setAnimator (&root.animator);

    for (auto [w, h] : { std::pair<int, int> { 300, 200 }, { 1, 1 }, { 2000, 50 } })
    {
        root.setBounds (0, 0, w, h);
        column.setBounds (0, 0, w, h);
        column.applyCollection (root.css);
        column.resized();

        check (column.getAutoHeightForWidth ((float) w));
        check (column.getAutoWidthForHeight ((float) h));
        check (inner.getAutoHeightForWidth ((float) w));

        for (auto* c : plain)
            check (c->getBounds());
    }

    juce::Image canvas (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (canvas);
    juce::Image picture (juce::Image::ARGB, 8, 4, true);

    for (auto* c : std::initializer_list<juce::Component*> { &column, &inner, &button, plain[0], plain[1], column.textDisplays[0] })
    {
        auto sheet = root.css.getForComponent (c);

        if (sheet == nullptr)
            continue;

        const auto item = sheet->getFlexItem (c, { 0, 0, 100, 50 });
        check (item.width);
        check (item.height);
        check (sheet->getSizeForText ("Text").getWidth());

        Renderer r (nullptr, root.stateWatcher);
        r.setPseudoClassState (PseudoClassType::Hover, true);
        r.drawBackground (g, { 0, 0, 64, 64 }, sheet);
        r.renderText (g, { 0, 0, 64, 64 }, "Text", sheet);
        r.drawImage (g, picture, { 0, 0, 64, 64 }, sheet, true);
    }

    return 0;
}
