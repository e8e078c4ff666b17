#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Parses an old and a new version text of three dot-separated numbers and tells whether
    the new one is newer. Every "v" (either case) is removed first: "v1.2.3" reads 1, 2, 3. */
class SemanticVersionChecker
{
public:
    struct Version
    {
        bool valid = false;
        int major = 0;
        int minor = 0;
        int patch = 0;
    };

    SemanticVersionChecker (const juce::String& oldVersion, const juce::String& newVersion);

    /** With exactly three tokens the numbers are read (leading digits, 0 without any) and
        the version is valid; otherwise it is invalid and the numbers stay as they were. */
    static void parseVersion (Version& v, const juce::String& text);

    /** True when the new version is greater (major, then minor, then patch). The validity
        flags are not consulted: check them when the texts may be malformed. */
    bool isUpdate() const noexcept;

    const Version& getOldVersion() const noexcept { return oldVersion; }
    const Version& getNewVersion() const noexcept { return newVersion; }

private:
    Version oldVersion, newVersion;
};

} // namespace quor
