#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quor::test
{

/** The C library's LC_NUMERIC switched to a German locale (de_DE.UTF-8, decimal comma) for
    the life of the object, as a host that runs with its user's locale has it. The locale is
    built with localedef into a temporary folder once per process (the machine need not have
    it installed) and found through LOCPATH. The destructor gives back the LC_NUMERIC and the
    LOCPATH that were in place, however the test ends.

    A test checks wasSwitched() first and skips with getProblem() when the locale could not
    be had (no localedef, or it failed).

    Thread contract: the C locale is the process's; use it on the test's main thread while no
    other thread formats or reads numbers. */
class ScopedDecimalCommaLocale
{
public:
    ScopedDecimalCommaLocale();
    ~ScopedDecimalCommaLocale();

    bool wasSwitched() const noexcept { return problem.isEmpty(); }

    /** Why the locale is not in place, e.g. "localedef is not installed"; empty when it is. */
    const juce::String& getProblem() const noexcept { return problem; }

private:
    juce::String problem;
    std::string numericBefore;
    bool hadLocPath = false;
    std::string locPathBefore;

    JUCE_DECLARE_NON_COPYABLE (ScopedDecimalCommaLocale)
};

} // namespace quor::test
