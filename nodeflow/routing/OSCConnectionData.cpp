/*
 * Turns a script's dynamic settings object into checked OSC fields and compares two such results.
 * The constructor reads the scalar keys through a small reader that hands back either the given
 * value or the fallback and collects a problem text for a bad one. Parsing carries on after a
 * problem, and at the end the collected texts are joined into one failed result. The fields are
 * therefore usable even when the result is a failure.
 */
#include "nodeflow/routing/OSCConnectionData.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace nodeflow
{

namespace oscdata_detail
{
// Borrows the settings by reference, so it must not outlive the constructor call that makes it.
struct Reader
{
    const juce::var& settings;
    juce::StringArray problems;

    juce::String text (const char* key, const juce::String& fallback)
    {
        const auto v = settings.getProperty (key, fallback);

        // A missing key yields the fallback, itself a string, so only a value that is present with
        // another type gets reported.
        if (v.isString())
            return v.toString();

        problems.add (juce::String ("\"") + key + "\" is not a text");
        return fallback;
    }

    int32_t port (const char* key, int32_t fallback, bool allowNone)
    {
        const auto v = settings.getProperty (key, fallback);

        // The type is tested first, so a text such as "9000" is refused and not converted.
        if (v.isInt() || v.isInt64() || v.isDouble())
        {
            const auto d = quor::parser_text::toDouble (v);

            // The range is tested before the cast, so the conversion cannot overflow: 9000.0
            // passes, 9000.5 fails the floor test, and -1 passes just where allowNone is set.
            if (std::isfinite (d) && d == std::floor (d) && ((d >= 0.0 && d <= 65535.0) || (allowNone && d == -1.0)))
                return (int32_t) d;
        }

        problems.add (juce::String ("\"") + key + "\" is not a port in 0..65535: " + v.toString().substring (0, 40));
        return fallback;
    }
};
} // namespace oscdata_detail

OSCConnectionData::OSCConnectionData (const juce::var& settings)
{
    oscdata_detail::Reader reader { settings, {} };

    if (settings.getDynamicObject() == nullptr && ! settings.isVoid() && ! settings.isUndefined())
        reader.problems.add ("the settings are not an object");

    domain = reader.text ("Domain", "/quor_osc_receiver");

    if (! domain.startsWithChar ('/'))
        domain = "/" + domain;

    // One trailing slash goes, so "/synth/" becomes "/synth" and the rest of an address below it
    // starts with a slash. An empty text became "/" above and ends as the empty domain.
    if (domain.isNotEmpty() && domain.endsWithChar ('/'))
        domain = domain.upToLastOccurrenceOf ("/", false, false);

    sourceUrl = reader.text ("SourceURL", "127.0.0.1");
    sourcePort = reader.port ("SourcePort", 9000, false);
    targetUrl = reader.text ("TargetURL", "127.0.0.1");
    targetPort = reader.port ("TargetPort", -1, true);
    receiveOnly = targetPort == -1;

    const auto list = settings.getProperty ("Parameters", {});

    if (auto* o = list.getDynamicObject())
    {
        for (const auto& p : o->getProperties())
        {
            // Tested before adding: the entry at index 1024 is the first one refused.
            if (parameters.size() >= maxNumParameters)
            {
                reader.problems.add ("more than " + juce::String (maxNumParameters) + " parameters: the rest are ignored");
                break;
            }

            auto r = InvertibleParameterRange::fromVar (p.value);
            r.updateIdentity();
            parameters.add ({ p.name.toString(), r });
        }
    }
    else if (! list.isVoid() && ! list.isUndefined())
    {
        reader.problems.add ("\"Parameters\" is not an object");
    }

    if (! reader.problems.isEmpty())
        result = juce::Result::fail ("OSC settings: " + reader.problems.joinIntoString ("; "));
}

// Parameters are compared by position, so the same ids in another order count as different. The
// parse result takes no part.
bool OSCConnectionData::operator== (const OSCConnectionData& other) const
{
    if (domain != other.domain || sourceUrl != other.sourceUrl || sourcePort != other.sourcePort
        || targetUrl != other.targetUrl || targetPort != other.targetPort || receiveOnly != other.receiveOnly)
        return false;

    const std::pair<juce::String, InvertibleParameterRange> missing { {}, InvertibleParameterRange (0.0, 1.0) };
    const auto n = juce::jmax (parameters.size(), other.parameters.size());

    for (int i = 0; i < n; ++i)
    {
        const auto& a = juce::isPositiveAndBelow (i, parameters.size()) ? parameters.getReference (i) : missing;
        const auto& b = juce::isPositiveAndBelow (i, other.parameters.size()) ? other.parameters.getReference (i) : missing;

        if (a.first != b.first || a.second != b.second)
            return false;
    }

    return true;
}

} // namespace nodeflow
