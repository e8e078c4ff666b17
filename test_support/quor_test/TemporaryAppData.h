#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Points the engine's application-data folder at a fresh temporary folder for the life of
    this object (through QUOR_APPDATA_DIR), then deletes it. While several live, the setting
    points at the newest one's folder, whichever order they go in; when the last goes, the
    setting from before the first is restored. */
class TemporaryAppData
{
public:
    TemporaryAppData();
    ~TemporaryAppData();

    const juce::File& getFolder() const noexcept { return folder; }

    /** Marks this object's folder as the one the programs this process starts inherit for a
        test program's whole run (a copy of the test program that a test starts, above all). */
    void markForTestPrograms() const;

    /** True when the engine's setting holds the folder a test program marked: this process
        was started by one, and uses its folder. */
    static bool isInheritedFromATestProgram();

private:
    const juce::File folder;
};

} // namespace quor::test
