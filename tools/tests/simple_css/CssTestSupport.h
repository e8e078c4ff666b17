#pragma once

#include "tools/simple_css/Parser.h"

#include <gtest/gtest.h>

namespace quor::simple_css::test
{

/** The collection of a style text, failing the test when it does not parse. */
inline StyleSheet::Collection parseSheet (const juce::String& code)
{
    Parser parser (code);
    const auto ok = parser.parse();
    EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage();
    return parser.createCollection();
}

} // namespace quor::simple_css::test
