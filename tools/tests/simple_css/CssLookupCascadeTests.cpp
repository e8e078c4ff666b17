/*
 * Builds small style sheets by hand or through Parser and checks what a lookup returns once
 * states, variables, keywords, importance and inheritance come into play. States are bit masks,
 * with 8 for hover and 256 for checked. The cascade tests copy sheets one after another into a
 * merged sheet, so the order of the copy calls decides which value wins. Parsed sheets are reached
 * by position, so reordering the rules in a text also means changing the indices below it.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/Parser.h"

namespace
{
using namespace quor::simple_css;

PropertyValue text (const juce::String& s, bool important = false) { return PropertyValue (PropertyType::Other, s, important); }

// The property is added even when colourStates is empty, so sheetWith ({}) gives a sheet that
// already holds a color property with no values. Tests that need a sheet without properties clear
// the list afterwards.
StyleSheet::Ptr sheetWith (std::initializer_list<std::pair<int, const char*>> colourStates, const char* name = "color")
{
    StyleSheet::Ptr s = new StyleSheet (Selector ("div"));
    Property p;
    p.name = name;

    for (auto [state, value] : colourStates)
        p.values.push_back ({ state, text (value) });

    s->getProperties (PseudoElementType::None).push_back (p);
    return s;
}

TEST (CssLookup, StatesFindTheirBestEntry)
{
    Property p;
    // A lookup takes the best entry whose bits are all in the asked state. For 72, which is 64 +
    // 8, entry 40 drops out because bit 32 is missing, so hover wins; for 32 and 256 just the
    // plain entry is left.
    p.values = { { 0, text ("plain") }, { 8, text ("hover") }, { 40, text ("hover+focus") } };

    struct Case { int state; const char* expected; };
    const Case cases[] = { { 0, "plain" }, { 40, "hover+focus" }, { 8, "hover" }, { 72, "hover" }, { 32, "plain" }, { 256, "plain" } };

    for (const auto& c : cases)
        EXPECT_EQ (p.getProperty (c.state).valueAsString, c.expected) << c.state;

    Property noPlain;
    // Without a state 0 entry there is nothing to fall back on, so 32 and 0 give an empty value.
    // For 8 | 256 both entries match with one bit each, and the later one, which also has the
    // higher state, is taken.
    noPlain.values = { { 8, text ("hover") }, { 256, text ("checked") } };
    EXPECT_TRUE (noPlain.getProperty (32).valueAsString.isEmpty());
    EXPECT_TRUE (noPlain.getProperty (0).valueAsString.isEmpty());
    EXPECT_EQ (noPlain.getProperty (8 | 256).valueAsString, "checked");

    EXPECT_FALSE (text ("default").isValid());
    EXPECT_FALSE (text ("").isValid());
    EXPECT_TRUE (text ("0").isValid());
}

TEST (CssLookup, PseudoElementsNeverFallBack)
{
    Parser parser ("div { color: red; } div::before { width: 2px; }");
    ASSERT_TRUE (parser.parse().wasOk());
    auto c = parser.createCollection();

    EXPECT_TRUE (c.list[0]->getPropertyValue ({ "color", 0, PseudoElementType::Before }).valueAsString.isEmpty());
    EXPECT_TRUE (c.list[1]->getPropertyValue ({ "width", 0, PseudoElementType::All }).valueAsString.isEmpty());
    EXPECT_EQ (c.list[1]->getPropertyValue ({ "width", 0, PseudoElementType::Before }).valueAsString, "2px");
}

TEST (CssVariables, ReferencesResolve)
{
    auto vars = new juce::DynamicObject();
    // The object is reference counted, and holder keeps one reference for the whole test. Without
    // it, a temporary Ptr made from the raw pointer would delete the object.
    juce::DynamicObject::Ptr holder (vars);
    vars->setProperty ("w", "10px");
    vars->setProperty ("self", "var(--self)");
    vars->setProperty ("a", "var(--b) 1px");
    vars->setProperty ("b", "x var(--a)");

    struct Case { const char* value; const char* expected; };
    // An unknown variable becomes an empty text and leaves the space before it. A name without the
    // two dashes is no reference and stays as written. When the closing bracket is missing, the
    // rest of the text is the name.
    const Case cases[] = {
        { "var(--w)", "10px" },
        { "calc(var(--w) + 2px)", "calc(10px + 2px)" },
        { "var(--w) 2px", "10px 2px" },         // a leading reference resolves like any other
        { "1px solid var(--c)", "1px solid " },
        { "calc(var(w) + 1px)", "calc(var(w) + 1px)" },
        { "1px var(--w) var(--w)", "1px 10px 10px" },
        { "plain", "plain" },
        // Self- and mutual references and a missing ")" end in bounded passes.
        { "0 var(--self)", "0 " },
        { "0 var(--w", "0 10px" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (text (c.value).getValue (vars), juce::String (c.expected)) << c.value;

    // a and b refer to each other, so the text grows with each step: 0 var(--a), 0 var(--b) 1px, 0
    // x var(--a) 1px, 0 x var(--b) 1px 1px. The checks do not fix the number of passes, just the
    // start, the bounded length and that no reference is left.
    const auto mutual = text ("0 var(--a)").getValue (vars);
    EXPECT_TRUE (mutual.startsWith ("0 x "));
    EXPECT_FALSE (mutual.contains ("var("));
    EXPECT_LT (mutual.length(), 100);

    EXPECT_TRUE (text ("calc(var(--w))").getValue (nullptr).isEmpty());
    EXPECT_EQ (text ("4px").getValue (nullptr), "4px");
}

TEST (CssKeywordValues, EnumsFollowTheKeywordTable)
{
    // The order of the enumerators matters, since the keyword's index is read as the enum: column
    // has to land on 2 and row-reverse on 1.
    enum class Direction { Row, RowReverse, Column, ColumnReverse };

    Parser parser ("div { flex-direction: column; text-transform: Uppercase; font-style: italic; --d: row-reverse; }"
                   "p { flex-direction: var(--d); position: default; }");
    ASSERT_TRUE (parser.parse().wasOk());
    auto c = parser.createCollection();
    auto& div = *c.list[0];
    auto& p = *c.list[1];
    // p declares no variables, so it borrows the set of div to resolve var(--d).
    p.varProperties = div.varProperties;

    EXPECT_EQ (div.getAsEnum ({ "flex-direction", 0 }, Direction::Row), Direction::Column);
    // -1 stands for no keyword. Here the capital letter prevents a match; below it is the value
    // default and a property the sheet does not have.
    EXPECT_EQ (div.getKeywordIndex ({ "text-transform", 0 }), -1);
    EXPECT_EQ (div.getKeywordIndex ({ "font-style", 0 }), 1);
    EXPECT_EQ (p.getAsEnum ({ "flex-direction", 0 }, Direction::Row), Direction::RowReverse);
    EXPECT_EQ (p.getKeywordIndex ({ "position", 0 }), -1);
    EXPECT_EQ (p.getKeywordIndex ({ "margin", 0 }), -1);

    EXPECT_EQ (PropertyKey ("margin", 0).withSuffix ("top").name, "margin-top");
    EXPECT_EQ (PropertyKey ("margin-top", 8).withSuffix ("top").name, "margin-top");
}

TEST (CssCascade, LaterSheetsWinStateByState)
{
    auto a = sheetWith ({ { 0, "a0" }, { 8, "a8" } });
    auto b = sheetWith ({ { 8, "b8" } });
    auto merged = sheetWith ({});
    merged->copyPropertiesFrom (a);
    merged->copyPropertiesFrom (b);

    EXPECT_EQ (merged->getPropertyValue ({ "color", 0 }).valueAsString, "a0");
    EXPECT_EQ (merged->getPropertyValue ({ "color", 8 }).valueAsString, "b8");
    // Copying merges by name, so the empty color property made by sheetWith is filled and no
    // second one appears. a0 stayed because b has no entry for state 0.
    EXPECT_EQ (merged->getProperties (PseudoElementType::None).size(), 1u);
}

TEST (CssCascade, ImportantResistsPlainValues)
{
    struct Case { bool firstImportant, secondImportant; const char* expected; };
    // Just one of the four pairs keeps the first value: important followed by plain. Two important
    // values go by order again.
    const Case cases[] = { { true, false, "first" }, { true, true, "second" }, { false, false, "second" }, { false, true, "second" } };

    for (const auto& c : cases)
    {
        auto first = sheetWith ({ { 0, "first" } });
        first->getProperties (PseudoElementType::None)[0].values[0].value.important = c.firstImportant;
        auto second = sheetWith ({ { 0, "second" } });
        second->getProperties (PseudoElementType::None)[0].values[0].value.important = c.secondImportant;

        auto merged = sheetWith ({});
        merged->copyPropertiesFrom (first);
        merged->copyPropertiesFrom (second);
        EXPECT_EQ (merged->getPropertyValue ({ "color", 0 }).valueAsString, c.expected);
    }
}

TEST (CssCascade, AllOverwritesAndStatesSort)
{
    Parser parser ("div { color: red; width: 5px; } p { all: initial; } b { color: red; }"
                   " b:checked { color: blue; } b:hover { color: lime; }");
    ASSERT_TRUE (parser.parse().wasOk());
    auto c = parser.createCollection();

    auto merged = sheetWith ({});
    merged->getProperties (PseudoElementType::None).clear();
    merged->copyPropertiesFrom (c.list[0]);
    // The all rule turns each property already in the target into default, width included though p
    // does not name it, so it has to be copied after the div sheet.
    merged->copyPropertiesFrom (c.list[1]);
    EXPECT_EQ (merged->getPropertyValue ({ "color", 0 }).valueAsString, "default");
    EXPECT_EQ (merged->getPropertyValue ({ "width", 0 }).valueAsString, "default");
    EXPECT_FALSE (merged->getPropertyValue ({ "width", 0 }).isValid());

    auto sorted = sheetWith ({});
    sorted->getProperties (PseudoElementType::None).clear();
    // The rules for b come as plain, checked, hover, or 0, 256, 8. Copying gathers them in one
    // property and sorts them by state.
    sorted->copyPropertiesFrom (c.list[2]);
    const auto& values = sorted->getProperties (PseudoElementType::None).front().values;
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0].state, 0);
    EXPECT_EQ (values[1].state, 8);
    EXPECT_EQ (values[2].state, 256);
}

TEST (CssCascade, InheritanceTakesListedPropertiesAndAllVariables)
{
    Parser parser ("div { color: red; width: 5px; font-style: italic; --v: 3px; }");
    ASSERT_TRUE (parser.parse().wasOk());
    auto c = parser.createCollection();

    auto child = sheetWith ({});
    child->getProperties (PseudoElementType::None).clear();
    child->inheritFrom (c.list[0]);
    child->inheritFrom (nullptr);

    EXPECT_EQ (child->getPropertyValue ({ "color", 0 }).valueAsString, "0xFFFF0000");
    EXPECT_EQ (child->getPropertyValue ({ "font-style", 0 }).valueAsString, "italic");
    EXPECT_TRUE (child->getPropertyValue ({ "width", 0 }).valueAsString.isEmpty());
    ASSERT_NE (child->varProperties, nullptr);
    EXPECT_EQ (child->varProperties->getProperty ("v").toString(), "3px");
    EXPECT_NE (child->varProperties, c.list[0]->varProperties); // a copy, not the parent's set

    auto other = sheetWith ({});
    other->setVariable ("v", "9px");
    other->setVariable ("x", "1");
    // The target comes first. Values of the source win, so v goes from 3px to 9px, and names the
    // target lacks are added.
    StyleSheet::copyVarProperties (*child, other);
    EXPECT_EQ (child->varProperties->getProperty ("v").toString(), "9px");
    EXPECT_EQ (child->varProperties->getProperty ("x").toString(), "1");
}

TEST (CssCascade, PropertyTextForms)
{
    auto s = sheetWith ({ { 0, "red" }, { 8, "blue" } });
    EXPECT_EQ (s->getProperties (PseudoElementType::None)[0].toString(), "  color[]: red\n       [:hover]: blue\n");

    auto d = sheetWith ({ { 0, "default" } });
    EXPECT_TRUE (d->getProperties (PseudoElementType::None)[0].toString().isEmpty());

    EXPECT_EQ (getPseudoClassText (PseudoClassType::Checked | PseudoClassType::Hover), ":hover:checked");
    EXPECT_TRUE (getPseudoClassText (0).isEmpty());
    EXPECT_EQ (getPseudoElementName (7), "Unknown");

    TransitionData t;
    EXPECT_TRUE (t.toString().isEmpty());
    t.active = true;
    t.duration = 0.5;
    EXPECT_EQ (t.toString(), " trans(dur:0.50s, del:0.00s)");

    // One member of the second selector list has ::after and the other has none, so its width is
    // stored for both and the dump shows two blocks.
    Parser parser (".a, #b { color: red; } .a, #b::after { width: 1px; }");
    ASSERT_TRUE (parser.parse().wasOk());
    const auto dump = parser.createCollection().list[1]->toString();
    EXPECT_EQ (dump, ".a, #b {\n  width[]: 1px\n}\n::after {\n  width[]: 1px\n}\n");
}

TEST (CssPropertyTypes, DerivedFromNames)
{
    struct Case { const char* name; PropertyType type; };
    // Some names could fit two types: border-top-left-radius is BorderRadius rather than Border,
    // and text-shadow is Shadow rather than Font. Matching heeds case, so Transform with a capital
    // falls to Other.
    const Case cases[] = {
        { "--x", PropertyType::Variable }, { "var(--x)", PropertyType::Variable }, { "transform", PropertyType::Transform },
        { "border-top-left-radius", PropertyType::BorderRadius }, { "border-width", PropertyType::Border },
        { "padding-left", PropertyType::Layout }, { "opacity", PropertyType::Positioning }, { "gap", PropertyType::Positioning },
        { "margin", PropertyType::Layout }, { "background-image", PropertyType::Background },
        { "transition", PropertyType::Transition }, { "text-shadow", PropertyType::Shadow },
        { "letter-spacing", PropertyType::Font }, { "cursor", PropertyType::Other }, { "Transform", PropertyType::Other },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getPropertyType (c.name), c.type) << c.name;
}

} // namespace
