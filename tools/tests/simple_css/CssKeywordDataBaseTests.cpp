/*
 * Pins down the contents of KeywordDataBase: which words belong to which category, the order of
 * the values of a property, and the answers for unknown words. Index lookups return a position in
 * those value lists, so the tests compare whole ordered lists and not just membership. Most checks
 * build a database of their own, while the last test reads the one shared through
 * KeywordDataBase::Ptr from several threads.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/KeywordDataBase.h"

#include <thread>

namespace
{
using quor::simple_css::KeywordDataBase;

TEST (CssKeywordDataBase, KeywordListsFollowTheirEnumerationOrder)
{
    KeywordDataBase db;

    struct Case { const char* property; juce::StringArray expected; };
    const Case cases[] = {
        { "flex-direction", { "row", "row-reverse", "column", "column-reverse" } },
        { "font-style", { "normal", "italic" } },
        { "font-weight", { "default", "normal", "unset", "400", "bold", "bolder", "500", "600", "700", "800", "900" } },
        { "margin", {} },
        { "not-a-property", {} },
        { "color", { "rgba", "rgb", "hsl", "linear-gradient", "color-mix" } },
    };

    // The arrays are compared in order, so moving a keyword fails just as removing one does. A
    // known property without keywords and an unknown one both give an empty list.
    for (const auto& c : cases)
        EXPECT_EQ (db.getKeywords (c.property), c.expected) << c.property;

    const auto transforms = db.getKeywords ("transform");
    ASSERT_EQ (transforms.size(), 17);
    EXPECT_EQ (transforms[0], "none");
    EXPECT_EQ (transforms[3], "translateX");
    EXPECT_EQ (transforms[16], "skewY");

    // The index is the position in the list checked above: "normal" is 0 and "italic" is 1.
    EXPECT_EQ (db.getKeywordIndex ("font-style", "italic"), 1);
    EXPECT_EQ (db.getKeywordIndex ("position", "absolute"), 2);
    // A word that is not in the list gives -1, which callers must tell apart from index 0.
    EXPECT_EQ (db.getKeywordIndex ("position", "sticky"), -1);
}

TEST (CssKeywordDataBase, FontStyleIsAKnownInheritedProperty)
{
    KeywordDataBase db;
    EXPECT_EQ (db.getKeywordType ("font-style"), KeywordDataBase::Property);
    EXPECT_TRUE (db.isInheritedProperty ("font-style"));
    // The totals are exact, so adding or removing a property means changing these numbers too.
    EXPECT_EQ (db.getList (KeywordDataBase::Property).size(), 69);
    EXPECT_EQ (db.getInheritedProperties().size(), 12);
}

TEST (CssKeywordDataBase, CategoriesAndTheirNames)
{
    KeywordDataBase db;

    // "::selection" is filed as a property despite its colons, and "flex-start" is Undefined: a
    // word that is only a value has no category of its own.
    const std::pair<const char*, int> words[] = {
        { "button", KeywordDataBase::Type }, { "h4", KeywordDataBase::Type },
        { "::selection", KeywordDataBase::Property }, { "width", KeywordDataBase::Property },
        { "hover", KeywordDataBase::PseudoClass }, { "last-child", KeywordDataBase::PseudoClass },
        { "@import", KeywordDataBase::AtRule }, { "clamp", KeywordDataBase::Expression },
        { "flex-start", KeywordDataBase::Undefined }, { "", KeywordDataBase::Undefined },
    };

    for (auto [word, category] : words)
        EXPECT_EQ (db.getKeywordType (word), category) << word;

    // The Keywords category exists and has a name, but holds no words.
    EXPECT_TRUE (db.getList (KeywordDataBase::Keywords).isEmpty());

    const char* names[] = { "type", "property", "pseudo-class", "at-rule", "keywords", "expression", "numKeywords", "undefined" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (KeywordDataBase::getCategoryName (i), names[i]);

    // Indices past either end give empty text.
    EXPECT_EQ (KeywordDataBase::getCategoryName (8), juce::String());
    EXPECT_EQ (KeywordDataBase::getCategoryName (-1), juce::String());
}

TEST (CssKeywordDataBase, SharedInstanceIsReadableFromManyThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> found { 0 };

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&found]
        {
            for (int i = 0; i < 50; ++i)
            {
                // Each round makes a new handle, so threads also create and release handles at the
                // same time: 4 threads x 50 rounds = 200 matches.
                KeywordDataBase::Ptr db;
                if (db->getKeywordIndex ("font-style", "italic") == 1)
                    ++found;
            }
        });

    for (auto& t : threads)
        t.join();

    // Read only after all threads have been joined, so the count is final.
    EXPECT_EQ (found.load(), 200);

    KeywordDataBase::Ptr a, b;
    EXPECT_EQ (&a.get(), &b.get());
}

} // namespace
