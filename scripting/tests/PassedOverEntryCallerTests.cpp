// Every list of a folder a user owns (a script's findFiles, the user presets, a project's pool
// folders, the sample folder, a documentation folder) says what the shared folder walk passed
// over: a FIFO, a link to itself, a link to nothing, a link to a file outside and a name that
// is not UTF-8 each have the walk's own line in the console or the log the list already
// writes to, and the plain file beside them is still found.
#include "RecordingContentProcessor.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "core/tests/TestProcessors.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/PassedOverEntries.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/markdown/MarkdownFileResolvers.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor::passed_over_entry_caller_tests
{
namespace
{
/** What a list gave: the names it found and the lines its console and log received. */
struct Outcome
{
    juce::StringArray found;
    juce::StringArray lines;
};

juce::StringArray consoleLines (MainController& mc)
{
    juce::StringArray lines;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    return lines;
}

juce::StringArray fileNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getFileName());

    return names;
}

/** A script that lists with the given expression, where dir is the folder; the names it found
    and the lines its module's console received. */
Outcome runScript (const juce::File& folder, const juce::String& expression)
{
    content_test::RecordingContentProcessor p;
    Outcome o;

    if (const auto r = p.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + folder.getFullPathName() + "\");"); r.failed())
    {
        o.lines.add ("the script did not compile: " + r.getErrorMessage());
        return o;
    }

    if (auto* list = p.eval (expression).getArray())
        for (const auto& v : *list)
            o.found.add (v.toString());

    const juce::ScopedLock sl (p.lock);
    o.lines = p.softErrors;
    return o;
}

/** One list of a folder: where the entries go (the folder it lists, made when missing), the
    extension of the files it looks for, and the run. */
struct Caller
{
    const char* name;
    juce::String extension;
    std::function<juce::File (const juce::File& base)> folderIn;
    std::function<Outcome (const juce::File& folder)> list;
};

std::vector<Caller> makeCallers()
{
    const auto same = [] (const juce::File& base) { return base; };

    return {
        { "FileSystem.findFiles", ".js", same, [] (const juce::File& folder)
          {
              return runScript (folder, "FileSystem.findFiles(dir, \"*.js\", true).map(function(f) { return f.toString(3); })");
          } },
        { "FileSystem.findFiles, not recursive", ".js", same, [] (const juce::File& folder)
          {
              return runScript (folder, "FileSystem.findFiles(dir, \"*\", false).map(function(f) { return f.toString(3); })");
          } },
        { "Engine.getUserPresetList", ".preset", [] (const juce::File&) { return FrontendHandler::getUserPresetsFolder(); },
          [] (const juce::File& folder)
          {
              auto o = runScript (folder, "Engine.getUserPresetList()");

              for (auto& name : o.found)
                  name << UserPresetFiles::presetExtension;

              return o;
          } },
        { "the user presets' files", ".preset", same, [] (const juce::File& folder)
          {
              const test::CapturedLog log;
              return Outcome { fileNames (UserPresetFiles::findPresetFiles (folder, true)), log.getLines() };
          } },
        { "a project's pool folder", ".js", [] (const juce::File& base) { return base.getChildFile ("Project/Scripts"); },
          [] (const juce::File& folder)
          {
              test::TreeFixture tree;
              auto& handler = tree.mc.getFrontendHandler();
              handler.setProjectFolder (folder.getParentDirectory());
              const auto files = handler.getFileList (FileHandlerBase::Scripts);
              handler.setProjectFolder ({});
              return Outcome { fileNames (files), consoleLines (tree.mc) };
          } },
        { "the sample folder's check of sample maps", ".wav", [] (const juce::File& base) { return base.getChildFile ("Samples"); },
          [] (const juce::File& folder)
          {
              test::TreeFixture tree;
              auto& handler = tree.mc.getFrontendHandler();
              Outcome o;

              if (! handler.writeSampleFolderRedirect (folder))
                  return o;

              juce::ValueTree map ("samplemap");
              map.appendChild (juce::ValueTree ("sample", { { "FileName", "{PROJECT_FOLDER}plain.wav" } }), nullptr);

              if (handler.checkSampleReferences ({ map }).isEmpty())
                  o.found.add ("plain.wav");

              o.lines = consoleLines (tree.mc);
              return o;
          } },
        { "the documentation database", ".md", same, [] (const juce::File& folder)
          {
              const test::CapturedLog log;
              MarkdownDataBase db;
              db.setRootDirectory (folder);
              db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (folder, {}));
              db.build (false);
              Outcome o;
              db.getRootItem().forEach ([&] (const MarkdownDataBase::Item& i)
              {
                  if (i.url.toString (MarkdownLink::UrlOnly) == "/plain")
                      o.found.addIfNotAlreadyThere ("plain.md");

                  return false;
              });
              o.lines = log.getLines();
              return o;
          } },
        { "a documentation folder's contents page", ".md", [] (const juce::File& base) { return base.getChildFile ("docs"); },
          [] (const juce::File& folder)
          {
              const test::CapturedLog log;
              MarkdownParser::FolderTocCreator toc (folder.getParentDirectory());
              const auto page = toc.getContent (MarkdownLink (folder.getParentDirectory(), "/docs"));
              Outcome o;

              if (page.contains ("(/docs/plain)"))
                  o.found.add ("plain.md");

              o.lines = log.getLines();
              return o;
          } },
    };
}

} // namespace

TEST (PassedOverEntryCallers, EveryListOfAUsersFolderSaysWhatItPassedOverAndFindsTheRest)
{
    for (const auto& caller : makeCallers())
    {
        SCOPED_TRACE (caller.name);
        test::TemporaryAppData appData;
        const auto base = test::createUniqueTemporaryFolder ("quor-passed-over");
        const auto folder = caller.folderIn (base);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("plain" + caller.extension).replaceWithText ("plain"));
        const auto outside = test::createUniqueTemporaryFolder ("quor-passed-over-outside");
        const auto entries = test::PassedOverEntries::make (folder, caller.extension, outside);

        const auto fifo = folder.getChildFile ("fifo" + caller.extension);
        test::HangGuard guard ([fifo] { test::HostilePaths::releaseFifoReaders (fifo); });
        const auto outcome = caller.list (folder);
        guard.dismiss();

        EXPECT_FALSE (guard.hasFired()) << "the list waited for a writer of the FIFO";
        EXPECT_TRUE (outcome.found.contains ("plain" + caller.extension)) << outcome.found.joinIntoString (", ");
        EXPECT_EQ (entries.missingFrom (outcome.lines), "") << "the lines:\n" << outcome.lines.joinIntoString ("\n");

        entries.remove();
        base.deleteRecursively();
        outside.deleteRecursively();
    }
}

} // namespace quor::passed_over_entry_caller_tests
