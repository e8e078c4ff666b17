/*
 * Checks how selectors are built from text or type, printed, split into a parent part and an own
 * part, matched against a component and ranked. The group helper wraps bare selectors into a
 * SelectorGroup, and ComplexSelector does the split when it is constructed from one, so most tests
 * start from those two steps. No style sheet is parsed here. The tests share just the constant
 * separator and do not depend on their order.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/Selector.h"

namespace
{
using namespace quor::simple_css;
using ST = SelectorType;

// Each entry gets a value-initialised state; a test that needs a pseudo class or element sets it
// on the returned group before building a ComplexSelector from it.
SelectorGroup group (std::initializer_list<Selector> selectors)
{
    SelectorGroup g;
    for (const auto& s : selectors)
        g.push_back ({ s, {} });
    return g;
}

const Selector descendant (ST::Descendant, " ");

TEST (CssSelectors, ConstructionAndTextForms)
{
    struct Case { Selector s; ST type; const char* name; const char* text; };
    // The text constructor takes the type from the prefix and drops it from the name, and toString
    // puts it back. With an explicit type the prefix is optional: "header" and ".header" both
    // print as ".header". The separator keeps its blank as the name too, so it prints as two
    // blanks.
    const Case cases[] = {
        { Selector (".header"), ST::Class, "header", ".header" },
        { Selector ("#footer"), ST::ID, "footer", "#footer" },
        { Selector ("@font-face"), ST::AtRule, "font-face", "@font-face" },
        { Selector (" "), ST::Descendant, " ", "  " },
        { Selector ("div"), ST::Type, "div", "div" },
        { Selector (""), ST::Type, "", "" },
        { Selector (ST::Class, "header"), ST::Class, "header", ".header" },
        { Selector (ST::Class, ".header"), ST::Class, "header", ".header" },
        { Selector (ST::ID, "#x"), ST::ID, "x", "#x" },
        { Selector (ST::Element, "7f00"), ST::Element, "7f00", "element(7f00)" },
        { Selector (ElementType::Paragraph), ST::Type, "p", "p" },
        { Selector (ElementType::Scrollbar), ST::Type, "scrollbar", "scrollbar" },
        { Selector ((ElementType) 19), ST::Type, "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.s.type, c.type) << c.text;
        EXPECT_EQ (c.s.name, c.name) << c.text;
        EXPECT_EQ (c.s.toString(), c.text);
    }

    // The wildcard must match from either side of the call, whereas the same name with a different
    // type, ".x" against "#x", does not match.
    const Selector all (ST::All, "*");
    EXPECT_TRUE (all.matches (Selector ("#anything")));
    EXPECT_TRUE (Selector (".x").matches (all));
    EXPECT_FALSE (Selector (".x").matches (Selector ("#x")));
}

TEST (CssSelectors, ComplexSelectorsSplitAtTheFirstDescendant)
{
    // The first separator ends the parent part, so body is the one parent. The second is dropped,
    // which leaves div and p side by side and prints "divp".
    const ComplexSelector threeTypes (group ({ Selector ("body"), descendant, Selector ("div"), descendant, Selector ("p") }));
    ASSERT_EQ (threeTypes.parentSelectors.size(), 1u);
    ASSERT_EQ (threeTypes.thisSelectors.size(), 2u);
    EXPECT_EQ (threeTypes.toString(), "body divp");

    // With nothing after the separator, div counts as the component's own selector and not as a
    // parent.
    const ComplexSelector trailing (group ({ Selector ("div"), descendant }));
    EXPECT_TRUE (trailing.parentSelectors.empty());
    EXPECT_EQ (trailing.toString(), "div");

    const ComplexSelector compound (group ({ Selector ("div"), Selector (".a"), Selector ("#b") }));
    EXPECT_EQ (compound.toString(), "div.a#b");

    SelectorGroup hover = group ({ Selector ("button") });
    hover[0].state.stateFlag = PseudoClassType::Hover;
    SelectorGroup before = group ({ Selector ("button") });
    before[0].state.element = PseudoElementType::Before;

    // Equality ignores the state flag but not the pseudo element: the hover group equals the plain
    // one, the before group does not.
    const ComplexSelector plain (group ({ Selector ("button") }));
    EXPECT_TRUE (plain.equals (ComplexSelector (hover)));
    EXPECT_FALSE (plain.equals (ComplexSelector (before)));
    EXPECT_FALSE (plain.equals (compound));
}

TEST (CssSelectors, MatchingAgainstComponentLists)
{
    const std::vector<Selector> button { Selector ("button"), Selector (".big"), Selector ("#ok") };
    const std::vector<Selector> body { Selector ("body") };

    struct Case { SelectorGroup g; bool expected; };
    // Every own selector must be in the first list, so "button.small" fails although button is
    // there. The parent part is looked up in the second list, where body is found and div is not.
    // An empty group demands nothing and matches.
    const Case cases[] = {
        { group ({ Selector ("button") }), true },
        { group ({ Selector (".big") }), true },
        { group ({ Selector (".small") }), false },
        { group ({ Selector ("button"), Selector (".big"), Selector ("#ok") }), true },
        { group ({ Selector ("button"), Selector (".small") }), false },
        { group ({ Selector (ST::All, "*") }), true },
        { group ({ Selector ("body"), descendant, Selector (".big") }), true },
        { group ({ Selector ("div"), descendant, Selector (".big") }), false },
        { group ({}), true },
    };

    for (const auto& c : cases)
    {
        const ComplexSelector cs (c.g);
        EXPECT_EQ (cs.matchesComponent (button, body), c.expected) << cs.toString();
    }

    EXPECT_FALSE (ComplexSelector::matchesList (group ({ Selector ("a"), Selector ("b") }), {}));
}

TEST (CssSelectors, SpecificityOrdersParentsThenIdsClassesTypes)
{
    const std::vector<Selector> component { Selector ("button"), Selector (".a"), Selector (".b"), Selector ("#ok") };

    const auto of = [&] (SelectorGroup g) { return ComplexSelector (g).getSpecificity (component); };

    const auto twoClasses = of (group ({ Selector (".a"), Selector (".b") }));
    EXPECT_EQ (twoClasses.numClasses, 2);

    const auto idOnly = of (group ({ Selector ("#ok") }));
    EXPECT_EQ (idOnly.numIds, 1);

    // The expected ranking is type, then two classes, then one id, then a selector with a parent:
    // "body button" outranks "#ok" although it holds types alone.
    const auto typeOnly = of (group ({ Selector ("button") }));
    const auto withParent = of (group ({ Selector ("body"), descendant, Selector ("button") }));
    const auto twoIds = of (group ({ Selector ("#ok"), Selector ("#ok") }));

    EXPECT_TRUE (twoClasses < idOnly);
    EXPECT_TRUE (typeOnly < twoClasses);
    EXPECT_TRUE (twoIds < withParent);
    EXPECT_EQ (twoIds.numIds, 1); // only the first id entry is looked at
    EXPECT_TRUE (typeOnly == of (group ({ Selector ("button") })));
    EXPECT_TRUE (withParent > idOnly);
}

} // namespace
