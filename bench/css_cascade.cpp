// The style-sheet cascade: styling components from scratch (every cached sheet dropped first),
// thread CPU time, median of paired rounds in the same run:
// - 1,000 rules over 1,000 components against the same components with no rules (the cost of
//   the rules a component cannot match must not count; target: at most 3 x);
// - 1,000 rules over 1,000 components against 100 rules over 100 components (ten times the
//   components at ten times the rules; a cascade trying every rule grows by 100; target: at
//   most 15 x).
// Each component carries an id and a class and matches one rule by its id, its class or its
// type and class, as the rules of a dialog's sheet do. The rows are repeated with every rule
// tried for every component (the cascade before the rule index), for reference.

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/CascadeIndex.h"
#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/Parser.h"

#include <iostream>

namespace
{
using namespace quor::simple_css;

juce::String rulesText (int n)
{
    juce::String text;

    for (int i = 0; i < n; ++i)
    {
        const auto name = "c" + juce::String (i);
        const auto body = " { width: " + juce::String (i) + "px; color: #" + juce::String::toHexString (0x100000 + i) + "; }\n";

        switch (i % 3)
        {
            case 0: text << "#" << name << body; break;
            case 1: text << "." << name << body; break;
            default: text << "div." << name << body; break;
        }
    }

    return text;
}

struct Styled : public juce::Component, public CSSRootComponent
{
    Styled (int numRules, int numComponents)
    {
        animator.stopTimer();
        Parser parser (rulesText (numRules));

        if (parser.parse().failed())
            std::abort();

        css = parser.createCollection();
        css.setAnimator (&animator);

        for (int i = 0; i < numComponents; ++i)
        {
            auto* c = children.add (new juce::Component());
            const auto name = "c" + juce::String (i);
            FlexboxComponent::Helpers::writeSelectorsToProperties (c, { "." + name });
            c->getProperties().set ("id", name);
            addAndMakeVisible (c);
        }
    }

    void style (bool expectSheets)
    {
        css.clearCache();

        for (auto* c : children)
            if ((css.getForComponent (c) != nullptr) != expectSheets)
                std::abort();
    }

    juce::OwnedArray<juce::Component> children;
};

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int rounds = 9;

    Styled large (1000, 1000), bare (0, 1000), small (100, 100);

    quor::bench::reportRatio ("1,000 rules over 1,000 components against the same components with no rules",
           quor::bench::medianPairedRatio (rounds, [&] { bare.style (false); }, [&] { large.style (true); }), 3.0);

    quor::bench::reportRatio ("1,000 rules over 1,000 components against 100 rules over 100 components",
           quor::bench::medianPairedRatio (rounds, [&] { small.style (true); }, [&] { large.style (true); }), 15.0);

    // The same two rows with every rule tried for every component, for reference.
    setCascadeRuleIndexEnabled (false);
    std::cout << "without the rule index (reference, no target):\n";
    quor::bench::reportRatio ("  1,000 rules over 1,000 components against no rules",
           quor::bench::medianPairedRatio (3, [&] { bare.style (false); }, [&] { large.style (true); }), 0.0);
    quor::bench::reportRatio ("  1,000 rules over 1,000 components against 100 over 100",
           quor::bench::medianPairedRatio (3, [&] { small.style (true); }, [&] { large.style (true); }), 0.0);
    setCascadeRuleIndexEnabled (true);
    return 0;
}
