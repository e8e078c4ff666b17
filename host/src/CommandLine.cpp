/*
 * Splits the arguments into up to two leading words and an ordered list of option and value pairs,
 * which the lookups then search. Parsing accepts any name that starts with two dashes, so an
 * unknown one is refused only when checkOnlyKnownOptions runs. Mistakes found while parsing,
 * reading numbers or checking names are thrown as HostError.
 */
#include "CommandLine.h"
#include "tools/text/ArgumentNumber.h"

namespace quor::host
{

namespace
{
bool isFlag (const juce::String& s) { return s.startsWith ("--"); }

// Options that never take a value.
const juce::StringArray& switchOptions()
{
    static const juce::StringArray s { "--impulse", "--noise" };
    return s;
}
} // namespace

CommandLine::CommandLine (const juce::StringArray& args)
{
    int i = 0;
    // When an option comes first, i stays 0 and both the command and the bundle path stay empty.
    if (i < args.size() && ! isFlag (args[i])) command = args[i++];
    if (i < args.size() && ! isFlag (args[i])) bundlePath = args[i++];

    while (i < args.size())
    {
        const auto& name = args[i++];

        if (! isFlag (name))
            throw HostError ("unexpected argument '" + name.toStdString() + "'");

        if (switchOptions().contains (name))
        {
            // The placeholder value lets a switch share the pair list, and the next argument is
            // not consumed.
            options.emplace_back (name, "1");
            continue;
        }

        if (i >= args.size())
            throw HostError ("option " + name.toStdString() + " needs a value");

        // The value is taken even if it starts with dashes: "--set --noise" stores "--noise" under
        // --set.
        options.emplace_back (name, args[i++]);
    }
}

bool CommandLine::has (const juce::String& option) const
{
    for (auto& o : options)
        if (o.first == option)
            return true;

    return false;
}

juce::String CommandLine::get (const juce::String& option, const juce::String& fallback) const
{
    // Searched from the back, so the last one given wins: "--a 1 --a 2" gives 2.
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == option)
            return it->second;

    return fallback;
}

std::vector<juce::String> CommandLine::getAll (const juce::String& option) const
{
    std::vector<juce::String> result;
    for (auto& o : options)
        if (o.first == option)
            result.push_back (o.second);

    return result;
}

double CommandLine::getNumber (const juce::String& option, double fallback, double minimum, double maximum) const
{
    double value = fallback;

    // The fallback is returned without a range check.
    if (has (option))
        if (const auto r = quor::argument_number::read (option, get (option), minimum, maximum, value); r.failed())
            throw HostError ("option " + r.getErrorMessage().toStdString());

    return value;
}

int CommandLine::getInt (const juce::String& option, int fallback, int minimum, int maximum) const
{
    int value = fallback;

    if (has (option))
        if (const auto r = quor::argument_number::readWhole (option, get (option), minimum, maximum, value); r.failed())
            throw HostError ("option " + r.getErrorMessage().toStdString());

    return value;
}

void CommandLine::checkOnlyKnownOptions (const juce::StringArray& known) const
{
    // Switches are in this list too, so known must name them.
    for (auto& o : options)
        if (! known.contains (o.first))
            throw HostError ("the command '" + command.toStdString() + "' does not take " + o.first.toStdString());
}

} // namespace quor::host
