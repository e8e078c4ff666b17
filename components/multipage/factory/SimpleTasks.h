#pragma once

#include "components/multipage/factory/BackgroundTask.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::multipage::factory
{

/** A test task that simulates a download: "NumTodo" steps (100 when 0) of "WaitTime" ms (30 below
    4), failing with a lost-connection text after step "FailIndex" (0: never). */
class DummyWait : public BackgroundTask
{
public:
    DummyWait (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "DummyWait"; }
    juce::String getActionDescription() const override { return "Dummy Wait"; }

    static juce::Result work (WaitJob& job);
    static const juce::String lostConnectionText;
};

/** Calls "Function": a native function value, or the name of a callback bound on the State. A
    value it returns is stored under the task's "ID". */
class LambdaTask : public BackgroundTask
{
public:
    LambdaTask (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "LambdaTask"; }
    juce::String getActionDescription() const override { return "Lambda Task"; }

    static juce::Result work (WaitJob& job);
};

/** Runs the actions of "Children" one after the other in one job: background children inside
    this job with their own settings (their progress and messages silenced), immediate children
    under the message-thread lock. Children switched off through their "ID" value are skipped. */
class CoallascatedTask : public BackgroundTask
{
public:
    CoallascatedTask (Dialog& d, int width, const juce::var& description);
    ~CoallascatedTask() override;
    static juce::Identifier getStaticId() { return "CoallascatedTask"; }
    juce::String getActionDescription() const override { return "CoallascatedTask"; }

    static juce::Result work (WaitJob& job);

    juce::Array<Action*> childActions;

private:
    juce::OwnedArray<Dialog::PageBase> ownedChildren;
};

/** Runs the command line "Code" (split into words, never through a shell) and fails with its
    output when it exits with a code other than 0. The command line is logged before it starts. */
class CommandLineTask : public BackgroundTask
{
public:
    CommandLineTask (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "CommandLineTask"; }
    juce::String getActionDescription() const override { return "CommandLineTask"; }

    static juce::Result work (WaitJob& job);
};

/** Writes the dialog asset that "Source" names into the folder "Target". */
class CopyAsset : public BackgroundTask
{
public:
    CopyAsset (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "CopyAsset"; }
    juce::String getActionDescription() const override { return "CopyAsset"; }

    static juce::Result work (WaitJob& job);
};

/** Copies the file or folder "Source" into the existing folder "Target". */
class CopySiblingFile : public BackgroundTask
{
public:
    CopySiblingFile (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "CopySiblingFile"; }
    juce::String getActionDescription() const override { return "CopySiblingFile"; }

    static juce::Result work (WaitJob& job);

    /** The most files and folders one copy walks. */
    static constexpr int maxEntries = SiblingFileWriter::maxFolderEntries;

    /** Copies the folder's content into target (created), as SiblingFileWriter::copyFolder. */
    static juce::Result copyFolder (const juce::File& source, const juce::File& target, const std::function<bool()>& shouldStop,
                                    const std::function<void (const juce::String&)>& log);
};

} // namespace quor::multipage::factory
