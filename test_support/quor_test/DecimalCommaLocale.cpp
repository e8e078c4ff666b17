#include "quor_test/DecimalCommaLocale.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quor::test
{

namespace
{
constexpr const char* localeName = "de_DE.UTF-8";

struct BuiltLocale
{
    // The folder goes when the process ends: each test program builds its own (about 3 MB).
    ~BuiltLocale()
    {
        std::error_code ignored;

        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    juce::File folder;   ///< the LOCPATH that holds the locale
    std::string path;     ///< the same, removed at exit without JUCE
    juce::String problem; ///< empty when it was built
};

/** Built on the first call; later calls (and later tests of the process) reuse it. */
const BuiltLocale& builtLocale()
{
    static const BuiltLocale built = []
    {
        BuiltLocale b;

        if (! isProgramAvailable ({ "localedef", "--version" }))
        {
            b.problem = "localedef is not installed";
            return b;
        }

        b.folder = createUniqueTemporaryFolder ("decimal_comma_locale");
        b.path = b.folder.getFullPathName().toStdString();

        // localedef takes a second unloaded: on a loaded machine it is given two minutes.
        juce::String output;
        const auto code = runProgram ({ "localedef", "-i", "de_DE", "-f", "UTF-8", b.folder.getChildFile (localeName).getFullPathName() },
                                      &output, 120000);

        if (code != 0)
            b.problem = "localedef could not build " + juce::String (localeName) + " (exit code " + juce::String (code) + "): "
                        + output.trim();

        return b;
    }();

    return built;
}
} // namespace

ScopedDecimalCommaLocale::ScopedDecimalCommaLocale()
{
    numericBefore = std::setlocale (LC_NUMERIC, nullptr);

    if (const auto* path = std::getenv ("LOCPATH"))
    {
        hadLocPath = true;
        locPathBefore = path;
    }

    const auto& built = builtLocale();
    problem = built.problem;

    if (problem.isNotEmpty())
        return;

    ::setenv ("LOCPATH", built.folder.getFullPathName().toRawUTF8(), 1);

    if (std::setlocale (LC_NUMERIC, localeName) == nullptr)
        problem = "the C library did not take " + juce::String (localeName) + " from " + built.folder.getFullPathName();
    else if (std::localeconv()->decimal_point[0] != ',')
        problem = juce::String (localeName) + " has no decimal comma here";
}

ScopedDecimalCommaLocale::~ScopedDecimalCommaLocale()
{
    std::setlocale (LC_NUMERIC, numericBefore.c_str());

    if (hadLocPath)
        ::setenv ("LOCPATH", locPathBefore.c_str(), 1);
    else
        ::unsetenv ("LOCPATH");
}

} // namespace quor::test
