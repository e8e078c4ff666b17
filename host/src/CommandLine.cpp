#include "CommandLine.h"
#include "tools/text/ParserTextCheck.h"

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
    if (i < args.size() && ! isFlag (args[i])) command = args[i++];
    if (i < args.size() && ! isFlag (args[i])) bundlePath = args[i++];

    while (i < args.size())
    {
        const auto& name = args[i++];

        if (! isFlag (name))
            throw HostError ("unexpected argument '" + name.toStdString() + "'");

        if (switchOptions().contains (name))
        {
            options.emplace_back (name, "1");
            continue;
        }

        if (i >= args.size())
            throw HostError ("option " + name.toStdString() + " needs a value");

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
    if (! has (option))
        return fallback;

    const auto text = get (option).trim();
    if (! text.containsOnly ("0123456789.-+eE") || text.isEmpty())
        throw HostError ("option " + option.toStdString() + " needs a number, not '" + text.toStdString() + "'");

    const auto value = quor::parser_text::readNumber (text);
    if (value < minimum || value > maximum)
        throw HostError ("option " + option.toStdString() + " must be between " + juce::String (minimum).toStdString()
                         + " and " + juce::String (maximum).toStdString() + ", not " + text.toStdString());

    return value;
}

int CommandLine::getInt (const juce::String& option, int fallback, int minimum, int maximum) const
{
    const auto value = getNumber (option, fallback, minimum, maximum);
    if (value != std::floor (value))
        throw HostError ("option " + option.toStdString() + " needs a whole number");

    return (int) value;
}

void CommandLine::checkOnlyKnownOptions (const juce::StringArray& known) const
{
    for (auto& o : options)
        if (! known.contains (o.first))
            throw HostError ("the command '" + command.toStdString() + "' does not take " + o.first.toStdString());
}

} // namespace quor::host
