#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** A folder or a file nothing may change while it lives, as a user meets a read-only folder
    or a locked file: without write permission, and immutable for a root user (who writes
    anywhere else). In a read-only folder no file is made, removed or renamed; a locked file
    is neither written, replaced nor removed. A file system or a user for which neither holds
    leaves the place as it was: isEnforced says so, and the test skips what it cannot show. */
struct ReadOnlyPlace
{
    explicit ReadOnlyPlace (const juce::File& place);
    ~ReadOnlyPlace();

    /** Whether the place really refuses a change (a folder: checked by trying one). */
    bool isEnforced() const;

    /** The system's words for a change the place refuses: "Permission denied" for a user
        without write permission, "Operation not permitted" for root at an immutable place. */
    static juce::StringArray refusals();

    ReadOnlyPlace (const ReadOnlyPlace&) = delete;
    ReadOnlyPlace& operator= (const ReadOnlyPlace&) = delete;

private:
    juce::File place;
    int oldMode = 0;
    bool immutable = false;
};

} // namespace quor::test
