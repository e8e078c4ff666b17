#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"

#include <utility>

namespace nodeflow
{

/** The OSC settings of a script in parsed form: where the receiver listens, where values
    are sent and how the values of the OSC addresses under the domain are ranged.

    JSON keys (defaults): "Domain" ("/quor_osc_receiver"), "SourceURL" ("127.0.0.1"),
    "SourcePort" (9000), "TargetURL" ("127.0.0.1"), "TargetPort" (-1: no sending),
    "Parameters" (an object: per parameter id an object with "MinValue", "MaxValue",
    "StepSize", "SkewFactor"; a "MinValue" above "MaxValue" is an inverted range).

    Bad input keeps the default of the key and is reported in getResult: a port that is no
    whole number in 0..65535 (for the target also -1), a text key that is not a text, a
    "Parameters" that is not an object, more than maxNumParameters parameters (the rest
    are ignored). Range values that are no finite number read as absent.
*/
class OSCConnectionData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OSCConnectionData>;

    static constexpr int maxNumParameters = 1024;

    explicit OSCConnectionData (const juce::var& settings);

    /** Same addresses, ports, receive mode and parameters (ids and exact ranges, compared
        up to the longer list, a missing entry standing for an empty id with 0..1). */
    bool operator== (const OSCConnectionData& other) const;
    bool operator!= (const OSCConnectionData& other) const { return ! (*this == other); }

    /** Ok, or the problems found in the settings (their keys kept their defaults). */
    const juce::Result& getResult() const noexcept { return result; }

    juce::String domain;
    juce::String sourceUrl;
    int32_t sourcePort = 9000;
    juce::String targetUrl;
    int32_t targetPort = -1;
    bool receiveOnly = true;
    juce::Array<std::pair<juce::String, InvertibleParameterRange>> parameters;

private:
    juce::Result result = juce::Result::ok();
};

} // namespace nodeflow
