/*
 * Checks how parsed rules become the one sheet a component is styled with. A test loads CSS text
 * into the root's collection, builds a small component tree whose classes, ids and styles live in
 * component properties, and asks the collection for a component's sheet. That lookup matches
 * selectors, merges the rules with inline styles and inherited values, and caches merged results
 * by component address, so many tests watch what clears or reuses an entry. Further tests cover
 * the property helpers, at-rules resolved through a data provider, markdown styles, and the rule
 * index, which must not change any result.
 */
#include <gtest/gtest.h>

#include "quor_test/ThreadCpuTime.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/CascadeIndex.h"
#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/Parser.h"

namespace
{
using namespace quor::simple_css;
using Helpers = FlexboxComponent::Helpers;

struct Root : public juce::Component, public CSSRootComponent
{
    // The custom type overrides the one derived from the C++ class, so the root matches selectors
    // such as body .z and shows up as body in descriptions.
    Root() { getProperties().set ("custom-type", "body"); }
};

/** A headless tree under a styled root, with the root's collection parsed from a text. */
struct StyledTree : public ::testing::Test
{
    // Replaces the root's whole collection, so sheets from an earlier load no longer apply. The
    // animator is attached afterwards, because the newly parsed sheets have none of the root's
    // until then. A failing ASSERT leaves only this function, and the calling test goes on.
    void load (const juce::String& css)
    {
        Parser parser (css);
        ASSERT_TRUE (parser.parse().wasOk());
        root.css = parser.createCollection();
        root.css.setAnimator (&root.animator);
    }

    // Classes are given with their dot and separated by spaces, the id without its hash. The
    // component belongs to the owned array, while the parent merely links to it. A plain
    // juce::Component has the type div, which the rules in the tests rely on.
    juce::Component& add (juce::Component& parent, const juce::String& classes = {}, const juce::String& id = {})
    {
        auto* c = owned.add (new juce::Component());
        parent.addAndMakeVisible (c);

        // Without classes or an id no property is written at all, so the component looks like one
        // that was never styled.
        if (classes.isNotEmpty())
            Helpers::writeSelectorsToProperties (c, juce::StringArray::fromTokens (classes, " ", ""));

        if (id.isNotEmpty())
            c->getProperties().set ("id", id);

        return *c;
    }

    // Returns the text "null" when no rule gives the component a sheet, which keeps that case
    // apart from a sheet without a colour, where the text is empty. Named colours come back as
    // ARGB hex text.
    juce::String colourOf (juce::Component& c, int state = 0)
    {
        auto sheet = root.css.getForComponent (&c);
        return sheet == nullptr ? juce::String ("null") : sheet->getPropertyValueString ({ "color", state });
    }

    // The root is destroyed first, as it is declared last. JUCE detaches the children of a dying
    // component without deleting them, so the array can still delete each one afterwards.
    juce::OwnedArray<juce::Component> owned;
    Root root;
};

TEST_F (StyledTree, IdOverClassParentPartOverIdsLaterRuleOnTies)
{
    load ("#b { color: blue; } .a { color: red; } div .a { width: 1px; }"
          ".x { color: lime; } .y { color: fuchsia; } #p .c { color: navy; } #c2 { color: teal; }");

    auto& parent = add (root, {}, "p");
    // Three rules match: #b, .a and div .a. The id wins the colour although the class rules come
    // later in the text, and the width of the weaker rule still gets through.
    auto& idAndClass = add (parent, ".a", "b");
    EXPECT_EQ (colourOf (idAndClass), "0xFF0000FF");

    auto& ties = add (parent, ".x .y");
    EXPECT_EQ (colourOf (ties), "0xFFFF00FF");

    // #p .c wins over #c2, although the latter is an id on the component itself and comes later:
    // an id in the ancestor part counts together with the class.
    auto& parentRule = add (parent, ".c", "c2");
    EXPECT_EQ (colourOf (parentRule), "0xFF000080");

    // The root's own selectors are not part of the ancestor list.
    auto& direct = add (root, ".a");
    // This component is a div itself, but the div in div .a has to be an ancestor, so no width
    // arrives. The other component has such a parent.
    EXPECT_TRUE (root.css.getForComponent (&direct)->getPropertyValueString ({ "width", 0 }).isEmpty());
    EXPECT_EQ (root.css.getForComponent (&idAndClass)->getPropertyValueString ({ "width", 0 }), "1px");
}

TEST_F (StyledTree, InlineOverStyleOverRules)
{
    load (".a { color: red; width: 5px; }");
    auto& c = add (root, ".a");

    c.getProperties().set ("style", "color: blue");
    EXPECT_EQ (colourOf (c), "0xFF0000FF");
    EXPECT_EQ (root.css.getForComponent (&c)->getPropertyValueString ({ "width", 0 }), "5px");

    // Lookups have already been made at this point, so the writer must also make sure that the
    // earlier merged sheet is not returned again. Spaces around the text do no harm.
    Helpers::setInlineStyle (c, "  color: lime;  ");
    EXPECT_EQ (colourOf (c), "0xFF00FF00");
}

TEST_F (StyledTree, LoneMatchSharesTheParsedSheetAndNoMatchIsNotCached)
{
    load (".a { color: red; }");
    auto& first = add (root, ".a");
    auto& second = add (root, ".a");
    auto& none = add (root, ".zzz");

    // With a single matching rule there is nothing to merge, and the lookup returns the parsed
    // sheet itself. Both components hold the same object, so changing it through one would change
    // the other and the rule too.
    EXPECT_EQ (root.css.getForComponent (&first).get(), root.css.list[0]);
    EXPECT_EQ (root.css.getForComponent (&second).get(), root.css.list[0]);
    EXPECT_EQ (root.css.getForComponent (&none), nullptr);
    EXPECT_EQ (root.css.getNumCacheEntries(), 0);
    // Nothing was cached for this component, so there is nothing to remove and the call reports
    // false.
    EXPECT_FALSE (root.css.clearCache (&first));
}

TEST_F (StyledTree, MergedSheetsAreCachedUntilAWriterClearsThem)
{
    load (".a { color: red; } .b { color: blue; } .a.b { width: 1px; }");
    auto& c = add (root, ".a .b");

    auto sheet = root.css.getForComponent (&c);
    // Comparing pointers shows that the second lookup returned the cached sheet: merging again
    // would have made a new object, and the first is still held here, so its address can't be
    // reused.
    EXPECT_EQ (root.css.getForComponent (&c), sheet);
    EXPECT_EQ (sheet->animator, &root.animator);

    // With false the classes are replaced, not extended, so .b and .a.b stop matching. The writer
    // has to drop the cached merge itself, as the test does not clear it.
    Helpers::writeClassSelectors (&c, { Selector (".a") }, false);
    auto rebuilt = root.css.getForComponent (&c);
    EXPECT_EQ (rebuilt, root.css.list[0]); // now a lone match
    EXPECT_TRUE (root.css.clearCache (nullptr));
}

TEST_F (StyledTree, EntriesOfDeletedComponentsAreDropped)
{
    load (".a { color: red; } .b { width: 2px; }");
    auto* doomed = new juce::Component();
    root.addAndMakeVisible (doomed);
    Helpers::writeSelectorsToProperties (doomed, { ".a", ".b" });
    ASSERT_NE (root.css.getForComponent (doomed), nullptr);
    EXPECT_EQ (root.css.getNumCacheEntries(), 1);

    // Deleted by hand, as this component is not in the owned array. The count must stay at one
    // afterwards: the dead entry no longer counts and the new component adds its own.
    delete doomed;
    auto& other = add (root, ".a .b");
    root.css.getForComponent (&other);
    EXPECT_EQ (root.css.getNumCacheEntries(), 1);
}

TEST_F (StyledTree, ANewComponentAtADeletedOnesAddressIsStyledAfreshAndDeadEntriesAreSwept)
{
    load (".a { color: red; } .b { color: blue; } * { font-size: 13px; }");

    // The same storage holds two components one after the other: the second must not be
    // answered with the first one's cached sheets (the caches are keyed by address).
    alignas (juce::Component) unsigned char storage[sizeof (juce::Component)];
    auto* first = new (storage) juce::Component();
    root.addAndMakeVisible (first);
    Helpers::writeSelectorsToProperties (first, { ".a" });
    EXPECT_EQ (colourOf (*first), "0xFFFF0000");
    EXPECT_EQ (root.css.getForComponent (first)->getPropertyValueString ({ "font-size", 0 }), "13px");
    // The storage is a local buffer, so the destructor is called directly. It also removes the
    // component from the root, which makes the place free for the second one.
    first->~Component();

    auto* second = new (storage) juce::Component();
    root.addAndMakeVisible (second);
    Helpers::writeSelectorsToProperties (second, { ".b" });
    // Without equal addresses the following checks would pass even if the cache confused the two
    // components.
    ASSERT_EQ ((void*) second, (void*) first);
    EXPECT_EQ (colourOf (*second), "0xFF0000FF");
    EXPECT_TRUE (root.css.clearCache (second));
    EXPECT_FALSE (root.css.clearCache (second));
    // Has to happen before the buffer goes out of scope, because the root outlives this function
    // and would be left with a child in dead stack memory.
    second->~Component();
    const auto others = root.css.getNumCacheEntries(); // the root's own entry

    // Many components come and go: only the living ones count, and the dead ones are swept as
    // new entries arrive (the cache never holds more than twice the living ones, plus a few).
    for (int round = 0; round < 5; ++round)
    {
        // Each round deletes its 200 components at the closing brace, so entries of earlier rounds
        // are dead when the next lookups run.
        juce::OwnedArray<juce::Component> batch;

        for (int i = 0; i < 200; ++i)
        {
            auto* c = batch.add (new juce::Component());
            root.addAndMakeVisible (c);
            Helpers::writeSelectorsToProperties (c, { ".a" });
            ASSERT_EQ (root.css.getForComponent (c)->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");
        }

        EXPECT_EQ (root.css.getNumCacheEntries(), others + 200);
        // This counts stored entries, dead ones included. Each of the two caches may have 200
        // living components, hence 400; with one other entry the limit is 2 x 401 + 16 = 818.
        EXPECT_LE (root.css.componentCache.size() + root.css.selectorCache.size(), 2u * (400u + (size_t) others) + 16u);
    }

    EXPECT_EQ (root.css.getNumCacheEntries(), others);
}

TEST_F (StyledTree, StyleThatFailsToParseGivesTheElementSheetAloneAndLogs)
{
    struct CapturingLogger : public juce::Logger
    {
        void logMessage (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } logger;

    // JUCE keeps only a pointer to the logger and does not own it, so it must be reset while the
    // local object is still alive.
    juce::Logger::setCurrentLogger (&logger);
    load (".a { width: 3px; }");
    auto& c = add (root, ".a");
    c.getProperties().set ("style", "color: red } {");
    Helpers::setInlineStyle (c, "color: (");

    auto sheet = root.css.getForComponent (&c);
    // Reset ahead of the assertions: a failing ASSERT returns at once and would leave JUCE with a
    // pointer to a destroyed logger.
    juce::Logger::setCurrentLogger (nullptr);

    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getPropertyValueString ({ "width", 0 }), "3px");
    EXPECT_TRUE (sheet->getPropertyValueString ({ "color", 0 }).isEmpty());
    // Both broken texts are reported separately, the style property first. The single lookup above
    // therefore gives exactly two messages, and the width from the class rule survives.
    ASSERT_EQ (logger.messages.size(), 2);
    EXPECT_TRUE (logger.messages[0].contains ("\"style\""));
    EXPECT_TRUE (logger.messages[0].contains ("Expected"));
    EXPECT_TRUE (logger.messages[1].contains ("\"inline-style\""));
}

TEST_F (StyledTree, InheritedPropertiesFlowDownTheTree)
{
    load ("#top { color: red; width: 7px; font-style: italic; } * { font-size: 20px; }");
    auto& top = add (root, {}, "top");
    auto& mid = add (top);
    auto& leaf = add (mid);

    // The leaf matches no rule except the universal one. Colour and font style come down from the
    // top through a parent that doesn't set them, while width is not an inherited property and
    // stays behind.
    auto sheet = root.css.getForComponent (&leaf);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");
    EXPECT_EQ (sheet->getPropertyValueString ({ "font-style", 0 }), "italic");
    EXPECT_EQ (sheet->getPropertyValueString ({ "font-size", 0 }), "20px");
    EXPECT_TRUE (sheet->getPropertyValueString ({ "width", 0 }).isEmpty());
}

TEST_F (StyledTree, SelectorSheetsMergeOnlyRulesWrittenForTheSelector)
{
    load (".playhead { color: red; } .playhead:hover { color: blue; } div .playhead { width: 1px; }"
          ".playhead.x { height: 1px; } * { opacity: 0.5; }");

    // The lookup goes by selector, without a component, so rules that depend on an ancestor, on a
    // second class or on the universal selector are left out. The states of .playhead are merged
    // into one sheet.
    auto sheet = root.css.getWithAllStates (nullptr, Selector (".playhead"));
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", PseudoClassType::Hover }), "0xFF0000FF");
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");
    EXPECT_TRUE (sheet->getPropertyValueString ({ "width", 0 }).isEmpty());
    EXPECT_TRUE (sheet->getPropertyValueString ({ "height", 0 }).isEmpty());
    EXPECT_TRUE (sheet->getPropertyValueString ({ "opacity", 0 }).isEmpty());
    // The same object comes back on a repeated request, so the merge is not done again.
    EXPECT_EQ (root.css.getWithAllStates (nullptr, Selector (".playhead")), sheet);

    // The universal rule is found only when it is asked for by its own selector type.
    auto universal = root.css.getWithAllStates (nullptr, Selector (SelectorType::All, "*"));
    ASSERT_NE (universal, nullptr);
    EXPECT_EQ (universal->getPropertyValueString ({ "opacity", 0 }), "0.5");
    EXPECT_TRUE (universal->getPropertyValueString ({ "color", 0 }).isEmpty());

    EXPECT_EQ (root.css.getWithAllStates (nullptr, Selector (".missing")), nullptr);
}

TEST_F (StyledTree, SelectorLookupPrefersTheExactSheet)
{
    load ("* { color: red; } h1 { color: blue; }");
    // The universal rule comes first in the list, yet h1 gets its own sheet. A selector without
    // one, such as h2, falls back to the universal sheet, and after the second load there is none
    // to fall back to.
    EXPECT_EQ (root.css.getForSelector (Selector ("h1")), root.css.list[1]);
    EXPECT_EQ (root.css.getForSelector (Selector ("h2")), root.css.list[0]);

    load ("p { color: red; }");
    EXPECT_EQ (root.css.getForSelector (Selector ("h1")), nullptr);
}

TEST_F (StyledTree, DescriptionNamesTheHierarchyAndCommentsOverriddenLines)
{
    load ("div { color: red; } .leaf { color: blue; }");
    auto& a = add (root, ".one");
    auto& b = add (a);
    auto& leaf = add (b, ".leaf", "last");

    // The description is written only on request.
    ASSERT_NE (root.css.getForComponent (&leaf), nullptr);
    EXPECT_TRUE (root.css.getDescription (&leaf).isEmpty());
    root.css.writeDebugText = true;
    // The flag takes effect when a sheet is built, so the cached one has to go and the lookup has
    // to run again before a description exists.
    root.css.clearCache();
    ASSERT_NE (root.css.getForComponent (&leaf), nullptr);
    const auto d = root.css.getDescription (&leaf);

    // Each level is indented by one more space, starting with the root at none. The id follows the
    // type directly, and the classes come after a space.
    EXPECT_TRUE (d.startsWith ("/* CSS for component hierarchy: */\n\nbody\n div .one\n  div\n   div#last .leaf"));
    EXPECT_TRUE (d.contains ("/** Component stylesheet: */\n"));
    EXPECT_TRUE (d.contains ("/** Inherited style sheets: */\n"));
    // The colour from the div rule loses to .leaf, so its line is kept but commented out. The
    // empty brackets stand for the state without a pseudo class.
    EXPECT_TRUE (d.contains ("/*  color[]: 0xFFFF0000*/"));
    EXPECT_FALSE (d.contains ("element("));
}

TEST_F (StyledTree, ComponentListsOnlyIgnoreAncestorsAndTheParsedList)
{
    load (".a { color: red; }");
    auto& panel = add (root);
    auto& child = add (panel, ".b");

    Parser parser (".b { color: blue; } div .b { width: 1px; }");
    ASSERT_TRUE (parser.parse().wasOk());
    const auto source = parser.createCollection();

    // Once code is set for a component, its subtree is styled from the lists given here. The child
    // gets its colour from source, but div .b does not apply although the child has a div parent,
    // since ancestors are ignored in this mode.
    root.css.setComponentCode (&panel, "color: lime", source);
    EXPECT_TRUE (root.css.componentListsOnly);
    ASSERT_EQ (root.css.componentCode.size(), 1u);

    auto sheet = root.css.getForComponent (&child);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "0xFF0000FF");
    EXPECT_TRUE (sheet->getPropertyValueString ({ "width", 0 }).isEmpty());

    // Empty code removes the code entry of the panel, while its sheet list stays registered.
    root.css.setComponentCode (&panel, {}, source);
    EXPECT_TRUE (root.css.componentCode.empty());
    EXPECT_EQ (root.css.componentSheets.size(), 1u);
}

TEST_F (StyledTree, RootsAndScopedTargets)
{
    auto& child = add (root);
    auto& grandChild = add (child);
    juce::Component loose;

    // The search starts with the component itself and goes up through its parents, so a component
    // outside a rooted tree, or a null pointer, gives null.
    EXPECT_EQ (CSSRootComponent::find (&root), &root);
    EXPECT_EQ (CSSRootComponent::find (&grandChild), &root);
    EXPECT_EQ (CSSRootComponent::find (&loose), nullptr);
    EXPECT_EQ (CSSRootComponent::find (nullptr), nullptr);
    EXPECT_EQ (root.createDataProvider(), nullptr);

    {
        // The setter finds the animator through the component's root, stores target and index, and
        // restores the previous pair when it goes out of scope. Nested setters therefore have to
        // end in reverse order, as the blocks here make sure.
        Animator::ScopedComponentSetter outer (&child, 2);
        EXPECT_EQ (root.animator.currentTarget.get(), &child);
        {
            Animator::ScopedComponentSetter inner (&grandChild, 3);
            EXPECT_EQ (root.animator.currentTarget.get(), &grandChild);
            EXPECT_EQ (root.animator.currentElementIndex, 3);
        }
        EXPECT_EQ (root.animator.currentTarget.get(), &child);
        EXPECT_EQ (root.animator.currentElementIndex, 2);
    }
    EXPECT_EQ (root.animator.currentTarget.get(), nullptr);

    juce::StringArray visited;
    // Parents are visited before their children, so the two x are the root and the child. The call
    // returns true as soon as the callback does.
    EXPECT_TRUE (quor::callRecursive (&root, [&] (juce::Component* c) { visited.add (c == &grandChild ? "g" : "x"); return c == &grandChild; }));
    EXPECT_EQ (visited.joinIntoString (""), "xxg");

    StateWatcher watcher;
    watcher.setPseudoState (&child, nullptr, PseudoClassType::Hover);
    EXPECT_EQ (watcher.getPseudoState (&child), PseudoClassType::Hover);
}

TEST (CssComponentSelectors, ClassesTypesIdsAndTexts)
{
    juce::Component plain;
    plain.getProperties().set ("class", ".big");
    EXPECT_EQ (Helpers::getClassSelectorFromComponent (&plain), std::vector<Selector> { Selector (".big") });

    // The class property may be one string or an array, and a name without its dot is still read
    // as a class. Other values, such as a number, give no classes.
    plain.getProperties().set ("class", juce::Array<juce::var> { ".a", "b" });
    EXPECT_EQ (Helpers::getClassSelectorFromComponent (&plain), (std::vector<Selector> { Selector (".a"), Selector (".b") }));

    plain.getProperties().set ("class", 3);
    EXPECT_TRUE (Helpers::getClassSelectorFromComponent (&plain).empty());

    juce::TextButton button;
    Helpers::writeSelectorsToProperties (&button, { ".x", ".y", "#ok" });
    EXPECT_EQ (Helpers::getSelectorsForComponent (&button),
               (std::vector<Selector> { Selector ("button"), Selector (".x"), Selector (".y"), Selector ("#ok") }));
    // The text puts the id right behind the type, whereas the selector list above ends with it.
    EXPECT_EQ (Helpers::getSelectorText (&button), "button#ok .x .y");

    struct Case { juce::Component* c; const char* type; };
    juce::ComboBox combo;
    juce::TextEditor editor;
    double progress = 0.0;
    // The progress bar keeps a reference to the variable, which therefore has to be declared first
    // and outlive it.
    juce::ProgressBar bar (progress);
    FlexboxComponent flexP (Selector ("p"));
    FlexboxComponent flexClass (Selector (".c"));
    FlexboxComponent::SimpleTextDisplay h2 (ElementType::Headline2);
    juce::Component custom;
    custom.getProperties().set ("custom-type", "scrollbar");

    // Type selectors come from the component's class, from the selector it was built with, or from
    // the custom type. A flexbox built with a class selector is still a div.
    const Case cases[] = { { &combo, "select" }, { &editor, "input" }, { &bar, "progress" }, { &flexP, "p" },
                           { &flexClass, "div" }, { &h2, "h2" }, { &custom, "scrollbar" }, { &plain, "div" } };

    for (const auto& c : cases)
        EXPECT_EQ (Helpers::getTypeSelector (*c.c).toString(), c.type);

    FlexboxViewport viewport (Selector ("p"));
    // The id is set on the content and read through the viewport, so a viewport answers for its
    // content. A leading hash in the property is not doubled.
    viewport.getContent().getProperties().set ("id", "#inner");
    EXPECT_EQ (Helpers::getTypeSelector (viewport).toString(), "p");
    EXPECT_EQ (Helpers::getIdSelector (&viewport).toString(), "#inner");
    EXPECT_EQ (Helpers::getIdSelector (&custom).type, SelectorType::None);
}

TEST (CssComponentWriters, ClassesIdsAndStyles)
{
    juce::Component c;
    const auto classes = [&c] { return Helpers::getClassSelectorFromComponent (&c); };

    Helpers::writeClassSelectors (&c, { Selector (".a"), Selector (".b") }, false);
    Helpers::writeClassSelectors (&c, { Selector (".c") }, true);
    EXPECT_EQ (classes(), (std::vector<Selector> { Selector (".a"), Selector (".b"), Selector (".c") }));

    // When the property holds a string instead of an array, appending starts a new list and the
    // old name is gone.
    c.getProperties().set ("class", "single");
    Helpers::writeClassSelectors (&c, { Selector (".c") }, true);
    EXPECT_EQ (classes(), std::vector<Selector> { Selector (".c") });

    // Writing no classes leaves an empty array in place, so the property still exists.
    Helpers::writeClassSelectors (&c, {}, false);
    ASSERT_NE (c.getProperties()["class"].getArray(), nullptr);
    EXPECT_TRUE (c.getProperties()["class"].getArray()->isEmpty());

    // A class name is cut to 999 characters.
    Helpers::writeClassSelectors (&c, { Selector (SelectorType::Class, juce::String::repeatedString ("n", 1200)) }, false);
    EXPECT_EQ (classes().front().name.length(), 999);

    // The last id in the list wins and is stored without its hash. A later call that names no id
    // leaves the stored one alone.
    Helpers::writeSelectorsToProperties (&c, { ".k", "#one", "#two" });
    EXPECT_EQ (c.getProperties()["id"].toString(), "two");
    Helpers::writeSelectorsToProperties (&c, { ".k" });
    EXPECT_EQ (c.getProperties()["id"].toString(), "two");

    // A default is written only if there is no style yet, so the second call changes nothing.
    Helpers::writeDefaultStyle (c, "width: 1px;");
    Helpers::writeDefaultStyle (c, "width: 2px;");
    EXPECT_EQ (c.getProperties()["style"].toString(), "width: 1px;");
    // The texts are joined without a separator, so the existing style has to end with a semicolon
    // for the result to parse.
    Helpers::appendStyleText (c, "height: 3px;");
    EXPECT_EQ (c.getProperties()["style"].toString(), "width: 1px;height: 3px;");

    juce::Component fresh;
    Helpers::appendStyleText (fresh, "a: b;");
    EXPECT_EQ (fresh.getProperties()["style"].toString(), "a: b;");
    EXPECT_EQ (Helpers::getInlineStyle (&fresh), "");
}

/** Serves fonts and imported texts from maps and records what it was asked. */
struct FakeProvider : public StyleSheet::Collection::DataProvider
{
    juce::Font loadFont (const juce::String& name, const juce::String& url) override
    {
        fontRequests.add (name + "|" + url);
        return juce::Font (name, 12.0f, juce::Font::plain);
    }

    juce::String importStyleSheet (const juce::String& url) override
    {
        importRequests.add (url);
        // For an unknown url the map inserts and returns an empty string, which is how a test gets
        // an import without content.
        return sheets[url];
    }

    juce::Image loadImage (const juce::String&) override { return {}; }

    std::map<juce::String, juce::String> sheets;
    juce::StringArray fontRequests, importRequests;
};

StyleSheet::Collection parseCollection (const juce::String& css)
{
    Parser parser (css);
    // EXPECT is used because gtest's ASSERT macros can only return from void functions.
    EXPECT_TRUE (parser.parse().wasOk());
    return parser.createCollection();
}

TEST (CssAtRules, FontsAndImportsResolveThroughTheProvider)
{
    FakeProvider provider;
    provider.sheets["a.css"] = ".a1 { color: red; } @import url(b.css); .a2 { color: blue; }";
    provider.sheets["b.css"] = ".b1 { width: 1px; }";

    auto c = parseCollection ("@font-face { font-family: Inter; src: url('inter.ttf'); }\n"
                              "@font-face { font-family: Inter; src: url('inter.ttf'); }\n"
                              "@font-face { font-family: Mono; src: mono.ttf; }\n"
                              ".first { color: red; }\n@import url(\"a.css\");\n.last { color: red; }");

    EXPECT_TRUE (c.performAtRules (&provider).wasOk());
    // Each rule asks the provider, the repeated Inter rule included, but only two fonts are kept.
    // A source that isn't written as url() reaches the provider with an empty url.
    EXPECT_EQ (provider.fontRequests, juce::StringArray ({ "Inter|inter.ttf", "Inter|inter.ttf", "Mono|" }));
    EXPECT_EQ (provider.importRequests, juce::StringArray ({ "a.css", "b.css" }));
    ASSERT_EQ (c.customFonts.size(), 2u);

    juce::StringArray order;
    for (auto* s : c.list)
        order.add (s->getAtRuleName().isNotEmpty() ? s->getAtRuleName() : s->selectors.getFirst()->toString());

    // Imported rules take the place of the import rule, nested ones too, so later rules still win
    // ties against them: .b1 stands between .a1 and .a2.
    EXPECT_EQ (order.joinIntoString (" "), "font-face font-face font-face .first .a1 .b1 .a2 .last");
    // The fonts are also handed to the sheets, including the last one, which follows the imports.
    EXPECT_EQ (c.list.getLast()->customFonts.size(), 2u);
}

TEST (CssAtRules, EmptyImportsStayAndBrokenOnesFail)
{
    FakeProvider provider;
    // The declaration lacks its semicolon, so the parser stops at the closing brace, which is
    // character 16 of the text.
    provider.sheets["broken.css"] = "p { color: red }";

    auto empty = parseCollection ("@import url(none.css);");
    EXPECT_TRUE (empty.performAtRules (&provider).wasOk());
    EXPECT_EQ (empty.list.size(), 1);

    auto broken = parseCollection ("@import url(broken.css); p { color: red; }");
    const auto r = broken.performAtRules (&provider);
    EXPECT_EQ (r.getErrorMessage(), "Error at importing broken.css: Line 1, column 16: Expected ;");
    // A failed import leaves the list as it was, with the import rule and the p rule.
    EXPECT_EQ (broken.list.size(), 2);

    EXPECT_TRUE (empty.performAtRules (nullptr).failed());
}

TEST (CssAtRules, CyclesAndDeepChainsFail)
{
    FakeProvider provider;
    provider.sheets["self.css"] = "@import url(self.css);";

    auto cycle = parseCollection ("@import url(self.css);");
    const auto r = cycle.performAtRules (&provider);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Error at importing self.css: ")) << r.getErrorMessage();

    // The chain runs on well beyond the limit: d0 to d7 are eight levels, and d8 is the first one
    // refused. The message starts with the url that failed, not with the outer ones.
    for (int i = 0; i < 20; ++i)
        provider.sheets["d" + juce::String (i) + ".css"] = "@import url(d" + juce::String (i + 1) + ".css);";

    auto deep = parseCollection ("@import url(d0.css);");
    const auto d = deep.performAtRules (&provider);
    EXPECT_TRUE (d.getErrorMessage().startsWith ("Error at importing d8.css: ")) << d.getErrorMessage();

    // Ending the chain at d7 keeps it at eight levels, which is allowed, and every import rule is
    // replaced until only the p rule remains.
    provider.sheets["d7.css"] = "p { color: red; }";
    auto eight = parseCollection ("@import url(d0.css);");
    EXPECT_TRUE (eight.performAtRules (&provider).wasOk());
    EXPECT_EQ (eight.list.size(), 1);
}

TEST (CssCollection, VariablesForAllSheetsAndDumps)
{
    auto c = parseCollection ("a { color: var(--c); } b::after { width: 1px; }");
    c.setPropertyVariable ("c", "red");
    EXPECT_EQ (c.list[0]->getPropertyValueString ({ "color", 0 }), "red");
    // The variable is set without its dashes and reaches every sheet, even this one that does not
    // use it. The dump below still prints var(--c), as values are resolved when they are read.
    EXPECT_EQ (c.list[1]->varProperties->getProperty ("c").toString(), "red");
    EXPECT_EQ (c.toString(), "a {\n  color[]: var(--c)\n}\nb::after {\n  width[]: 1px\n}\n");
}

} // namespace

namespace
{
TEST_F (StyledTree, MarkdownStyleTakesTheTextAndHeadlineRules)
{
    load (".doc { color: #112233; background-color: #445566; font-size: 20px; }"
          "h2 { color: #ff0000; font-size: 30px; margin-top: 7px; } h4 { margin-bottom: 3px; }");
    auto& doc = add (root, ".doc");
    quor::MarkdownHeadlineMargins margins;
    const auto d = root.css.getMarkdownStyleData (&doc, &margins);

    EXPECT_EQ (d.textColour, juce::Colour (0xff112233));
    EXPECT_EQ (d.bgColour, juce::Colour (0xff445566));
    EXPECT_FLOAT_EQ (d.fontSize, 20.0f);
    EXPECT_TRUE (d.boldFont.isBold());
    EXPECT_TRUE (d.useSpecialBoldFont);
    EXPECT_EQ (d.headlineColour, juce::Colour (0xffff0000)) << "h2 is the first headline rule";

    // Without an h1 rule, h2's margins are entry 0 (element type 14), h4's entry 1.
    EXPECT_EQ (margins.entries[0].elementType, 14);
    EXPECT_FLOAT_EQ (margins.entries[0].top, 7.0f);
    // No rule sets this margin, so the default stays; the same goes for the top margin of h4.
    EXPECT_FLOAT_EQ (margins.entries[0].bottom, 10.1f);
    EXPECT_EQ (margins.entries[1].elementType, 16);
    EXPECT_FLOAT_EQ (margins.entries[1].top, 5.0f);
    EXPECT_FLOAT_EQ (margins.entries[1].bottom, 3.0f);
    // Entries are filled without gaps, and type 0 marks one that is not in use.
    EXPECT_EQ (margins.entries[2].elementType, 0);
    // Headline sizes are stored as factors of the text size: 30 / 20 = 1.5, at index 1 for h2.
    EXPECT_FLOAT_EQ (d.headlineFontSize[1], 1.5f);
    EXPECT_FLOAT_EQ (d.headlineFontSize[0], 2.375f) << "levels without a rule keep their factor";

    // A component without any sheet keeps the defaults.
    juce::Component loose;
    EXPECT_EQ (root.css.getMarkdownStyleData (&loose).textColour, quor::MarkdownStyleData().textColour);
}
} // namespace

namespace
{
/** The merged sheet of every component of the tree as text ("null" for none). */
juce::StringArray sheetsOfTree (StyleSheet::Collection& css, juce::Component& top)
{
    juce::StringArray texts;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        auto sheet = css.getForComponent (&c);
        texts.add (Helpers::getSelectorText (&c) + " -> " + (sheet == nullptr ? juce::String ("null") : sheet->toString()));

        for (auto* child : c.getChildren())
            visit (*child);
    };

    visit (top);
    return texts;
}

// The rule index picks the rules a component can match by its id, classes and type; what it
// gives must be what trying every rule gives, for every kind of selector: ids, classes, types,
// compounds, descendant parts, comma lists, the universal rule alone and inside compounds,
// at-rules, ties in source order, and the sheets of a subtree.
TEST_F (StyledTree, TheRuleIndexGivesTheSameSheetsAsTryingEveryRule)
{
    const char* sheets[] = {
        "#a { color: red; } .x { color: blue; width: 1px; } div { height: 2px; } button { color: lime; }",
        ".x.y { color: navy; } .y.x { width: 3px; } #a.x { height: 4px; } div.z { color: teal; }",
        "#p .x { color: olive; } .panel div { width: 5px; } .panel .y { height: 6px; } body .z { color: gray; }",
        ".x, .y, #b { color: maroon; } .q, div { width: 7px; } .x { color: silver; } .x { color: black; }",
        "* { font-size: 13px; } .x { color: purple; } *.y { width: 8px; } * .z { height: 9px; }",
        "@font-face { font-family: A; } .x:hover { color: aqua; } .y::before { content: 'b'; } #b:active { width: 10px; }",
        ".unused { color: red; } #nothing { color: red; } label { color: red; } .x { }",
    };

    for (const auto* text : sheets)
    {
        SCOPED_TRACE (text);
        // Deletes the components of the previous case, which also takes them out of the root, so
        // each text starts with an empty tree.
        owned.clear();
        root.css.clearCache();
        load (text);

        auto& panel = add (root, ".panel", "p");
        add (panel, ".x", "a");
        add (panel, ".x .y");
        add (panel, ".y .x .z", "b");
        add (panel, ".q");
        add (root, ".z");
        auto& inner = add (add (panel, ".panel"), ".y");
        add (inner, ".x");
        auto* button = owned.add (new juce::TextButton ("b"));
        panel.addAndMakeVisible (button);
        Helpers::writeSelectorsToProperties (button, { ".x" });
        auto& typed = add (panel);
        typed.getProperties().set ("custom-type", "label");

        // A subtree with sheets of its own.
        Parser scoped (".x { color: orange; } div { width: 11px; }");
        ASSERT_TRUE (scoped.parse().wasOk());
        // These sheets apply to inner and the components below it, so the comparison also covers
        // rules that come from a second list.
        root.css.setComponentStyleSheets (&inner, scoped.createCollection());

        // The switch is global, so it is turned on again below, before any check. The first pass
        // gives the reference result. The cache has to be cleared between the passes, or the
        // second would only read back the sheets of the first.
        setCascadeRuleIndexEnabled (false);
        root.css.clearCache();
        const auto everyRule = sheetsOfTree (root.css, root);

        setCascadeRuleIndexEnabled (true);
        root.css.clearCache();
        const auto indexed = sheetsOfTree (root.css, root);

        EXPECT_EQ (indexed.joinIntoString ("\n"), everyRule.joinIntoString ("\n"));
        EXPECT_TRUE (everyRule.joinIntoString ("\n").contains ("color")) << "the case styles something";
        // Dropped here because the next round deletes inner, the component these sheets were
        // registered for.
        root.css.componentSheets.clear();
    }
}

// The index is kept while the collection holds the same sheets; a list replaced or grown is
// indexed afresh, so the new rules apply at the next lookup.
TEST_F (StyledTree, TheRuleIndexFollowsAReplacedSheetList)
{
    load (".x { color: red; }");
    auto& c = add (root, ".x .y");
    EXPECT_EQ (colourOf (c), "0xFFFF0000");

    Parser more (".x { color: red; } .y { color: blue; }");
    ASSERT_TRUE (more.parse().wasOk());
    // Only the list is exchanged, so the collection and whatever it has indexed stay. The cache is
    // cleared as well, otherwise the sheet cached for the component could hide the new rules.
    root.css.list = more.createCollection().list;
    root.css.clearCache();
    EXPECT_EQ (colourOf (c), "0xFF0000FF");

    root.css.list.removeLast();
    root.css.clearCache();
    EXPECT_EQ (colourOf (c), "0xFFFF0000");
}

// A sheet of 100,000 selectors (as many rules, and one rule listing them all again) styles
// 1,000 components in bounded time: each lookup tries the rules its id, classes and type can
// match, not all of them (which took about 20 s here).
TEST_F (StyledTree, AHundredThousandSelectorsStyleOnlyByTheRulesThatCanMatch)
{
    constexpr int n = 100000;
    juce::MemoryOutputStream code;
    juce::StringArray all;

    // Writes one class rule per number and collects just as many ids for a single comma list,
    // which covers both many rules and one rule with many selectors.
    for (int i = 0; i < n; ++i)
    {
        code << ".c" << i << " { width: " << i << "px; }\n";
        all.add ("#i" + juce::String (i));
    }

    code << all.joinIntoString (", ") << " { height: 3px; }";
    load (code.toString());

    juce::Array<juce::Component*> styled;

    // The largest class number is 999 x 97 = 96903, so each component has an existing class rule
    // and an id from the long list, and its sheet is a merge of two rules.
    for (int k = 0; k < 1000; ++k)
        styled.add (&add (root, ".c" + juce::String (k * 97), "i" + juce::String (k)));

    juce::StringArray widths, heights;

    // Parsing and building the tree are done before the measurement, and the values are checked
    // after it, so the limit applies to the lookups and the reading of two properties.
    EXPECT_LT (quor::test::threadSecondsFor ([&]
    {
        for (auto* c : styled)
        {
            auto sheet = root.css.getForComponent (c);
            widths.add (sheet == nullptr ? "null" : sheet->getPropertyValueString ({ "width", 0 }));
            heights.add (sheet == nullptr ? "null" : sheet->getPropertyValueString ({ "height", 0 }));
        }
    }), 5.0 * quor::test::sanitizerTimeFactor);

    for (int k = 0; k < 1000; ++k)
    {
        EXPECT_EQ (widths[k], juce::String (k * 97) + "px");
        EXPECT_EQ (heights[k], "3px");
    }
}
} // namespace
