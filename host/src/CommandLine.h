#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <stdexcept>
#include <vector>

namespace quor::host
{

/** A command-line mistake or a failed step: the message goes to stderr and the
    program exits non-zero. */
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** `quor-host <command> <bundle> [--option value | --flag]...`. Options may repeat
    (--set); every option must be known to the command that reads it. */
class CommandLine
{
public:
    /** The program's arguments (argv[1] on), read as text (quor::utf8::readArguments). */
    explicit CommandLine (const juce::StringArray& args);

    const juce::String& getCommand() const noexcept { return command; }
    const juce::String& getBundlePath() const noexcept { return bundlePath; }

    bool has (const juce::String& option) const;
    juce::String get (const juce::String& option, const juce::String& fallback = {}) const;
    std::vector<juce::String> getAll (const juce::String& option) const;

    /** The option's value read whole as a number from minimum to maximum (quor::argument_number),
        or fallback when it was not given; throws naming the option and the reason otherwise. */
    double getNumber (const juce::String& option, double fallback, double minimum, double maximum) const;
    int getInt (const juce::String& option, int fallback, int minimum, int maximum) const;

    /** Throws when an option was given that the command does not know. */
    void checkOnlyKnownOptions (const juce::StringArray& known) const;

private:
    juce::String command, bundlePath;
    std::vector<std::pair<juce::String, juce::String>> options;
};

} // namespace quor::host
