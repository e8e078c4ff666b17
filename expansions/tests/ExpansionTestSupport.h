#pragma once

#include "core/main_controller/MainController.h"
#include "expansions/ExpansionHandler.h"
#include "expansions/ExpansionIds.h"

#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace quor::test
{

/** Counts what the handler tells a listener. */
struct CountingExpansionListener : public ExpansionHandler::Listener
{
    void expansionListChanged (Expansion* e) override { ++numListChanges; last = e; }
    void currentExpansionChanged (Expansion* e) override { ++numCurrentChanges; last = e; }
    void messageReported (const juce::String& message, bool critical) override { messages.add (message); criticalFlags.add (critical); }

    int numListChanges = 0, numCurrentChanges = 0;
    Expansion* last = nullptr;
    juce::StringArray messages;
    juce::Array<bool> criticalFlags;
};

/** A main controller (with its expansion handler) in a temporary application-data folder, in
    the given project expansion type, with helpers that lay out expansion folders. */
class ExpansionFixture : public ::testing::Test
{
public:
    explicit ExpansionFixture (const juce::String& type = expansion_ids::typeFilesOnly)
    {
        handler().applyProjectExpansionType (type);
    }

    ExpansionHandler& handler() { return *ExpansionHandler::getFrom (&mc); }
    juce::File expansionFolder() { return handler().getExpansionFolder(); }

    /** A child folder of the expansion folder whose info file holds the text (none when
        the text is void). */
    juce::File makePack (const juce::String& folderName, const juce::String& infoText)
    {
        auto f = expansionFolder().getChildFile (folderName);
        f.createDirectory();
        f.getChildFile (expansion_ids::infoFileName).replaceWithText (infoText);
        return f;
    }

    /** An info file with the name and any further attributes ("Version=\"2.0.0\""). */
    juce::File makeNamedPack (const juce::String& folderName, const juce::String& name, const juce::String& attributes = {})
    {
        return makePack (folderName, "<ExpansionInfo Name=\"" + name + "\" " + attributes + "/>");
    }

    /** The console lines written since the last call. */
    juce::StringArray drainConsole()
    {
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }

    TemporaryAppData appData;
    MainController mc;
};

class FilesOnlyExpansions : public ExpansionFixture
{
};

class DisabledExpansions : public ExpansionFixture
{
public:
    DisabledExpansions() : ExpansionFixture (expansion_ids::typeDisabled) {}
};

} // namespace quor::test
