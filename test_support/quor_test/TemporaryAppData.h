#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Points the engine's application-data folder at a fresh temporary folder for
    the life of this object (through QUOR_APPDATA_DIR), then deletes it and
    restores the previous setting. */
class TemporaryAppData
{
public:
    TemporaryAppData();
    ~TemporaryAppData();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
    juce::String previousValue;
    bool hadPreviousValue = false;
};

} // namespace quor::test
