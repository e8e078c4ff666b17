// The growth check of work on one object of many names tells a set that compares each new name
// with every one before it (JUCE's own, set name by name) from one that finds names through an
// index, on a quiet machine and on one loaded to twice its cores alike.
#include "quor_test/ManyNamesGrowth.h"

#include "tools/containers/PropertySetBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
std::vector<juce::Identifier> namesOf (int count)
{
    std::vector<juce::Identifier> names;
    names.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        names.emplace_back ("k" + juce::String (i));

    return names;
}
} // namespace

TEST (ManyNamesGrowth, ASetThatComparesEveryNameGrowsPastTheBoundAndAnIndexedOneStaysUnder)
{
    struct Row
    {
        const char* what;
        std::function<int (const std::vector<juce::Identifier>&)> build; // returns the set's size
        bool inProportion;
    };

    const Row rows[] = {
        { "juce::NamedValueSet::set name by name", [] (const std::vector<juce::Identifier>& names) {
              juce::NamedValueSet set;

              for (size_t i = 0; i < names.size(); ++i)
                  set.set (names[i], (int) i);

              return set.size();
          },
          false },
        { "quor::PropertySetBuilder", [] (const std::vector<juce::Identifier>& names) {
              quor::PropertySetBuilder builder;

              for (size_t i = 0; i < names.size(); ++i)
                  builder.set (names[i], (int) i);

              return builder.take().size();
          },
          true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const quor::test::ManyNamesGrowth g ([&] (int count) {
            const auto names = namesOf (count);
            int size = 0;
            const auto seconds = quor::test::threadSecondsFor ([&] { size = row.build (names); });
            EXPECT_EQ (size, count);
            return seconds;
        });

        RecordProperty (row.what, g.figures().toStdString());
        EXPECT_EQ (g.isInProportion(), row.inProportion) << g.figures() << ", against a bound of " << g.growthBound;
    }
}
