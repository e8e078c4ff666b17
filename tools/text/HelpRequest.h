#pragma once

#include <juce_core/juce_core.h>

namespace quor
{
/** True when a program's arguments ask for its usage: "--help" or "-h" anywhere on the line,
    as a user types it after a command they are unsure of. Each program answers it with its
    usage on standard output and status 0 before it reads the other arguments, so a help
    request never opens, reads or writes a file. */
inline bool asksForHelp (const juce::StringArray& args)
{
    return args.contains ("--help") || args.contains ("-h");
}
} // namespace quor
