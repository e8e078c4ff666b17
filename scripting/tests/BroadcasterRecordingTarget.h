#pragma once

#include "scripting/api_objects/ScriptBroadcaster.h"

#include <functional>

namespace quor::test
{

/** A C++ target of a broadcaster that records every call (any thread) as one line
    "v0,v1,...", each value written by `format` (its text when none is given). */
struct BroadcasterRecordingTarget : public ScriptingObjects::ScriptBroadcaster::TargetBase
{
    using Format = std::function<juce::String (const juce::var&)>;

    BroadcasterRecordingTarget (const juce::var& object, const juce::String& id, Format valueFormat = {})
        : TargetBase (object, ScriptingObjects::ScriptBroadcaster::Metadata (juce::var (id), true)),
          format (std::move (valueFormat))
    {
    }

    juce::Identifier getItemId() const override { return "Recorder"; }

    juce::Result callSync (const juce::Array<juce::var>& args) override
    {
        juce::StringArray parts;

        for (const auto& a : args)
            parts.add (format ? format (a) : a.toString());

        const juce::ScopedLock sl (lock);
        lines.add (parts.joinIntoString (","));
        return juce::Result::ok();
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    int size() const { return getLines().size(); }

    const Format format;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

} // namespace quor::test
