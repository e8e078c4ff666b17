#include "studio/StudioProject.h"

#include "components/panels/InterfaceContentPanel.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "node_network/core/NetworkFileReader.h"
#include "project/frontend/PluginCreation.h"
#include "project/nodes/Factory.h"
#include "project/orvo_clip/ClipperEngine.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

#include <sys/stat.h>

namespace quor::studio
{

namespace
{
const char* emptyCallbacks = "function onNoteOn()\n{\n\t\n}\n function onNoteOff()\n{\n\t\n}\n function onController()\n{\n\t\n}\n"
                             " function onTimer()\n{\n\t\n}\n function onControl(number, value)\n{\n\t\n}\n";

/** The files of the folder with the pattern, by path, at most maxCount: regular files only,
    no link walked into or leading out of the project, names that are not UTF-8 passed over
    (the lines saying what was passed over, links to nothing among them, go to skipped, when
    given). */
juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& pattern, bool recursive, int maxCount,
                                   juce::StringArray* skipped = nullptr)
{
    FolderWalk::Options options;
    options.pattern = pattern;
    options.recursive = recursive;
    options.maxResults = maxCount;
    auto result = FolderWalk::list (folder, options);

    if (skipped != nullptr)
    {
        skipped->addArray (result.skipped);
        skipped->addArray (result.brokenLinks);
    }

    return result.files;
}

/** The sub-folders of which a project folder has at least one. */
const char* const projectFolderNames[] = { "Scripts", "XmlPresetBackups", "DspNetworks", "Images", "AudioFiles", "SampleMaps",
                                           "MidiFiles", "Samples", "UserPresets", "Documentation", "Dialogs" };

bool looksLikeProject (const juce::File& folder)
{
    for (const auto* name : projectFolderNames)
        if (folder.getChildFile (name).isDirectory())
            return true;

    return false;
}

/** The product's networks as the graph editor shows them: the product runs its compiled
    clipper in place of the network's empty root chain, so the chain shows that node (with
    its parameters) for the user to read. The networks themselves are not changed. */
juce::ValueTree withClipperNode (const juce::ValueTree& networks)
{
    auto shown = networks.createCopy();

    for (auto network : shown)
    {
        auto root = network.getChildWithName ("Node");
        auto nodes = root.isValid() ? root.getOrCreateChildWithName ("Nodes", nullptr) : juce::ValueTree();

        if (nodes.isValid() && nodes.getNumChildren() == 0)
            nodes.appendChild (juce::ValueTree ("Node", { { "FactoryPath", juce::String ("project.") + project::Factory::clipperId },
                                                          { "ID", project::Factory::clipperId }, { "Bypassed", false } }), nullptr);
    }

    return shown;
}
} // namespace

StudioProject::StudioProject (const juce::File& projectFolder, bool trustFolder)
    : folder (projectFolder), trusted (trustFolder || projectFolder == juce::File())
{
    registerEngineTypes();

    if (isEmbeddedProduct())
    {
        processor.reset (dynamic_cast<FrontendProcessor*> (createPluginFilterBody()));
        jassert (processor != nullptr);
        allowBreakpointsOnTheAudioThread();
        networkHolder.mc = processor.get();
        juce::ValueTree wrapper ("Processor");
        wrapper.appendChild (withClipperNode (processor->getFrontendHandler().getNetworkData()), nullptr);
        networkHolder.restoreNetworks (wrapper);

        for (int i = 0; i < networkHolder.getNumNetworks(); ++i)
            networkFiles.add ({});

        return;
    }

    if (! folder.isDirectory())
        report ("The project folder " + folder.getFullPathName() + " does not exist: an empty project is shown instead.");
    else if (! looksLikeProject (folder))
        report ("The folder " + folder.getFullPathName() + " is not a project folder (it has none of "
                + juce::StringArray (projectFolderNames, juce::numElementsInArray (projectFolderNames)).joinIntoString (", ")
                + "): an empty project is shown.");

    scriptFiles = listFiles (folder.getChildFile ("Scripts"), "*.js", true, maxScriptFiles, &problems);

    // The dialog menu walks Dialogs/ each time it is offered; what that walk passes over (a
    // FIFO, a link leading nowhere or out, a name that is not UTF-8) is said once, here.
    listFiles (folder.getChildFile ("Dialogs"), "*.json", false, maxDialogFiles, &problems);

    FrontendProcessor::Resources resources;
    resources.projectFolder = folder;
    resources.projectFolderWritable = trusted;
    resources.moduleTree = readModuleTree();

    if (! trusted)
    {
        holdBackScripts (resources.moduleTree);
        report ("The folder " + folder.getFullPathName() + " is not trusted: its scripts are shown read-only and not run, "
                "and its dialogs are not offered, until you trust it (the bar above the tabs).");
    }
    resources.audioPathLatency = project::orvo_clip::ClipperEngine::latencySamples;
    resources.audioPathTailSamples = project::orvo_clip::ClipperEngine::tailSamples;
    resources.audioPathTailSeconds = project::orvo_clip::ClipperEngine::tailSeconds;

    juce::ValueTree externalFiles ("ExternalFiles");
    externalFiles.appendChild (readExternalScripts(), nullptr);
    resources.externalFiles = externalFiles;

    processor = std::make_unique<FrontendProcessor> (std::move (resources));
    allowBreakpointsOnTheAudioThread();
    networkHolder.mc = processor.get();

    juce::ValueTree wrapper ("Processor");
    wrapper.appendChild (readNetworks(), nullptr);
    networkHolder.restoreNetworks (wrapper);

    for (const auto& p : problems)
        processor->getConsoleHandler().writeToConsole (p, 1);
}

void StudioProject::allowBreakpointsOnTheAudioThread()
{
    // The studio owns its audio callback (no host waits on it), so a breakpoint may pause it.
    processor->getJavascriptThreadPool().setAudioThreadMayPause (true);
}

StudioProject::~StudioProject()
{
    networkHolder.clearAllNetworks();
}

JavascriptMidiProcessor* StudioProject::getInterfaceProcessor() const
{
    if (auto* front = InterfaceContentPanel::findFirstFrontInterface (processor.get()))
        return front;

    // A script that failed before it made its interface (a syntax error, an include that is
    // missing or unreadable as the project opened) is still the one the script tab edits and
    // compiles: the processor made for Scripts/Interface.js. Without it a fixed script could
    // never be compiled again.
    if (! trusted || processor == nullptr || processor->getMainSynthChain() == nullptr)
        return nullptr;

    return dynamic_cast<JavascriptMidiProcessor*> (findProcessorWithId (processor->getMainSynthChain(), "Interface"));
}

juce::File StudioProject::getInterfaceScriptFile() const
{
    return isEmbeddedProduct() ? juce::File() : folder.getChildFile ("Scripts").getChildFile ("Interface.js");
}

juce::Array<juce::File> StudioProject::getDialogFiles() const
{
    if (isEmbeddedProduct())
        return {};

    return listFiles (folder.getChildFile ("Dialogs"), "*.json", false, maxDialogFiles);
}

juce::File StudioProject::getDialogFile (const juce::String& name) const
{
    return isEmbeddedProduct() ? juce::File() : folder.getChildFile ("Dialogs").getChildFile (name + ".json");
}

void StudioProject::report (const juce::String& problem)
{
    problems.add (problem);
}

juce::String StudioProject::readScriptFile (const juce::File& file)
{
    // Interface.js is asked for by the module tree and again with the other scripts: it is
    // read from disk once, and a refusal is reported once.
    if (const auto problem = getScriptReadProblem (file); problem.isNotEmpty())
        return {};

    if (juce::String known; getScriptTextAsRead (file, known))
        return known;

    // The walk of Scripts/ lists no link that leads out of it; Interface.js, which the module
    // tree reads by its name, is held to the same: a link to a file elsewhere is not read (nor
    // run), where the console said it was skipped while its interface ran.
    if (const auto scripts = folder.getChildFile ("Scripts"); ! ResolvedPath::isBelow (file, scripts))
    {
        const auto problem = "can't be read: it is a link that leads out of " + scripts.getFullPathName() + " (to "
                             + ResolvedPath::resolve (file).getFullPathName() + ")";
        report ("The script " + file.getFullPathName() + " " + problem);
        scriptReadProblems.add ({ file, problem });
        return {};
    }

    juce::String text;
    // Taken before the read: a change while it reads makes the stamp older than the text,
    // which refuses a save rather than writing over the change.
    const auto stamp = stampOf (file);

    if (const auto r = outside_data::readText (file, maxScriptBytes, text); r.failed())
    {
        report ("The script " + file.getFullPathName() + " can't be read: " + r.getErrorMessage());
        scriptReadProblems.add ({ file, "can't be read: " + r.getErrorMessage() });
        return {};
    }

    scriptsAsRead.add ({ file, text });
    remember (file, stamp);
    return text;
}

bool StudioProject::DiskStamp::operator== (const DiskStamp& other) const
{
    return inode == other.inode && size == other.size && modifiedSeconds == other.modifiedSeconds
           && modifiedNanoseconds == other.modifiedNanoseconds;
}

StudioProject::DiskStamp StudioProject::stampOf (const juce::File& file)
{
    struct stat entry {};

    if (::stat (file.getFullPathName().toRawUTF8(), &entry) != 0)
        return {};

    return { (juce::int64) entry.st_ino, (juce::int64) entry.st_size, (juce::int64) entry.st_mtim.tv_sec, (juce::int64) entry.st_mtim.tv_nsec };
}

void StudioProject::remember (const juce::File& file, const DiskStamp& stamp)
{
    for (auto& [f, s] : knownOnDisk)
        if (f == file)
        {
            s = stamp;
            return;
        }

    knownOnDisk.add ({ file, stamp });
}

bool StudioProject::getScriptTextAsRead (const juce::File& file, juce::String& text) const
{
    for (const auto& [f, t] : scriptsAsRead)
        if (f == file)
        {
            text = t;
            return true;
        }

    return false;
}

juce::String StudioProject::getScriptReadProblem (const juce::File& file) const
{
    for (const auto& [f, problem] : scriptReadProblems)
        if (f == file)
            return problem;

    return {};
}

void StudioProject::holdBackScripts (juce::ValueTree processorTree)
{
    if (processorTree.hasProperty ("Script"))
    {
        heldBackScripts.add (processorTree.createCopy());
        const auto interface = processorTree["Script"].toString().contains ("makeFrontInterface");
        processorTree.setProperty ("Script", (interface ? "Content.makeFrontInterface(600, 400);\n" : "") + juce::String (emptyCallbacks), nullptr);
    }

    for (auto child : processorTree)
        holdBackScripts (child);
}

void StudioProject::trust()
{
    if (trusted)
        return;

    trusted = true;
    processor->setGeneralSettingsWritable (true);
    auto& console = processor->getConsoleHandler();
    console.writeToConsole ("The folder " + folder.getFullPathName() + " is trusted: its scripts run.");

    ProcessorTypeIterator<Processor> it (processor->getMainSynthChain());

    while (auto* p = it.getNext())
    {
        auto* script = dynamic_cast<JavascriptProcessor*> (p);

        for (const auto& tree : heldBackScripts)
            if (script != nullptr && tree["ID"].toString() == p->getId())
            {
                script->restoreScript (tree);
                script->compileScript ([&console, id = p->getId()] (const JavascriptProcessor::SnippetResult& result)
                {
                    console.writeToConsole (result.r.wasOk() ? id + ": Compiled OK" : id + ": " + result.r.getErrorMessage(), result.r.wasOk() ? 0 : 1);
                });
                break;
            }
    }

    heldBackScripts.clear();
}

juce::ValueTree StudioProject::readModuleTree()
{
    for (const auto& file : listFiles (folder.getChildFile ("XmlPresetBackups"), "*.xml", false, 256, &problems))
    {
        juce::ValueTree tree;

        if (const auto r = PresetFileReader::readTreeFile (file, tree); r.failed())
        {
            report ("The module tree " + file.getFullPathName() + " can't be read: " + r.getErrorMessage());
            continue;
        }

        if (tree.hasType ("Processor") && tree["Type"].toString() == "SynthChain")
            return tree;

        report (file.getFullPathName() + " holds no module tree (a \"SynthChain\" processor).");
    }

    return makeMinimalModuleTree();
}

juce::ValueTree StudioProject::makeMinimalModuleTree()
{
    auto script = getInterfaceScriptFile().existsAsFile() ? readScriptFile (getInterfaceScriptFile()) : juce::String();
    const bool fromFile = script.trim().isNotEmpty();

    if (! fromFile)
        script = "Content.makeFrontInterface(600, 400);\n" + juce::String (emptyCallbacks);

    auto name = folder.getFileName();

    juce::ValueTree interface ("Processor", { { "Type", "ScriptProcessor" }, { "ID", "Interface" }, { "Bypassed", false }, { "Script", script } });

    // The script is Scripts/Interface.js, which the other scripts include by that name: an
    // include of it from them is an include cycle, not a second copy of the script.
    if (fromFile)
        interface.setProperty ("ScriptFileName", getInterfaceScriptFile().getRelativePathFrom (folder.getChildFile ("Scripts")), nullptr);
    interface.appendChild (juce::ValueTree ("ChildProcessors"), nullptr);

    juce::ValueTree midiChain ("Processor", { { "Type", "MidiProcessorChain" }, { "ID", "Midi Processor" }, { "Bypassed", false } });
    midiChain.getOrCreateChildWithName ("ChildProcessors", nullptr).appendChild (interface, nullptr);

    juce::ValueTree root ("Processor", { { "Type", "SynthChain" }, { "ID", name.isNotEmpty() ? name : juce::String ("Project") },
                                         { "Bypassed", false }, { "Gain", 1.0 }, { "Balance", 0.0 }, { "VoiceLimit", 64.0 },
                                         { "KillFadeTime", 20.0 }, { "IconColour", "0" }, { "packageName", "" } });
    auto children = root.getOrCreateChildWithName ("ChildProcessors", nullptr);
    children.appendChild (midiChain, nullptr);
    children.appendChild (juce::ValueTree ("Processor", { { "Type", "ModulatorChain" }, { "ID", "GainModulation" }, { "Bypassed", false }, { "Intensity", 1.0 } }), nullptr);
    children.appendChild (juce::ValueTree ("Processor", { { "Type", "ModulatorChain" }, { "ID", "PitchModulation" }, { "Bypassed", true }, { "Bipolar", true }, { "Intensity", 0.0 } }), nullptr);
    children.appendChild (juce::ValueTree ("Processor", { { "Type", "EffectChain" }, { "ID", "FX" }, { "Bypassed", false } }), nullptr);

    for (auto c : children)
        c.getOrCreateChildWithName ("ChildProcessors", nullptr);

    return root;
}

juce::ValueTree StudioProject::readExternalScripts()
{
    for (const auto& file : scriptFiles)
        readScriptFile (file);

    return makeExternalScripts();
}

juce::ValueTree StudioProject::makeExternalScripts (const ShownScriptText& shownText) const
{
    juce::ValueTree scripts ("ExternalScripts");
    const auto scriptFolder = folder.getChildFile ("Scripts");

    for (const auto& file : scriptFiles)
    {
        const auto name = file.getRelativePathFrom (scriptFolder).replaceCharacter ('\\', '/');
        auto text = shownText ? shownText (file) : std::nullopt;

        if (juce::String asRead; ! text.has_value() && getScriptTextAsRead (file, asRead))
            text = asRead;

        // A file that could not be read is no empty script: an include of it says why.
        if (const auto problem = getScriptReadProblem (file); ! text.has_value() && problem.isNotEmpty())
            scripts.appendChild (juce::ValueTree ("Script", { { "FileName", name }, { "Problem", problem } }), nullptr);
        else
            scripts.appendChild (juce::ValueTree ("Script", { { "FileName", name }, { "Content", text.value_or (juce::String()) } }), nullptr);
    }

    return scripts;
}

juce::ValueTree StudioProject::readNetworks()
{
    juce::ValueTree networks ("Networks");

    for (const auto& file : listFiles (folder.getChildFile ("DspNetworks").getChildFile ("Networks"), "*.xml", false,
                                       nodeflow::NetworkHolder::maxNumNetworks, &problems))
    {
        juce::ValueTree network;
        const auto stamp = stampOf (file);

        if (const auto r = nodeflow::NetworkFileReader::readFile (file, network); r.failed())
        {
            report ("The network " + file.getFullPathName() + " can't be read: " + r.getErrorMessage());
            continue;
        }

        networks.appendChild (network, nullptr);
        networkFiles.add (file);
        remember (file, stamp);
    }

    return networks;
}

juce::Result StudioProject::writeFileInFolder (const juce::File& target, const juce::String& text)
{
    if (isEmbeddedProduct() || ! ResolvedPath::isBelow (target, folder))
        return juce::Result::fail ("Only files of the project folder are saved (" + target.getFullPathName() + " is not one)");

    // A save makes no folders: one removed while the project is open stays removed, and the
    // save says so.
    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail (target.getFullPathName() + " could not be written: its folder " + target.getParentDirectory().getFullPathName()
                                   + " does not exist");

    // A file another program changed since it was read (or last saved here) keeps that change:
    // the editor's text, made from the older file, is not written over it.
    for (const auto& [f, stamp] : knownOnDisk)
        if (f == target && target.exists() && ! (stampOf (target) == stamp))
            return juce::Result::fail (target.getFullPathName() + " was changed by something else since it was read: the editor's text is not saved over it.");

    // JUCE's replaceWithText does not look at what its write did: a disk that fills up half
    // way would put the cut text in place of the file and count as saved.
    const auto r = SiblingFileWriter::writeText (target, text);

    if (r.wasOk())
        remember (target, stampOf (target));

    return r;
}

} // namespace quor::studio
