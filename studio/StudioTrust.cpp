#include "studio/StudioTrust.h"

#include "tools/platform/ApplicationDataFolder.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::studio
{

namespace
{
juce::String keyOf (const juce::File& folder)
{
    return ResolvedPath::resolve (folder).getFullPathName();
}

/** The kept answers, as a list of { "folder": path, "trusted": bool }; empty when there is no
    readable file. */
juce::Array<juce::var> readAnswers()
{
    juce::var data;

    if (outside_data::readJson (StudioTrust::getFile(), 4 * 1024 * 1024, 8, data).failed())
        return {};

    juce::Array<juce::var> answers;

    if (const auto* list = data["folders"].getArray())
        for (const auto& entry : *list)
            if (entry["folder"].isString() && entry["trusted"].isBool())
                answers.add (entry);

    return answers;
}
} // namespace

juce::File StudioTrust::getFile()
{
    return ApplicationDataFolder::getFrameworkFolder().getChildFile ("StudioTrust.json");
}

StudioTrust::Answer StudioTrust::lookUp (const juce::File& folder)
{
    const auto key = keyOf (folder);

    for (const auto& entry : readAnswers())
        if (entry["folder"].toString() == key)
            return (bool) entry["trusted"] ? Answer::trusted : Answer::refused;

    return Answer::notAsked;
}

bool StudioTrust::remember (const juce::File& folder, bool trusted)
{
    const auto key = keyOf (folder);
    auto answers = readAnswers();
    answers.removeIf ([&key] (const juce::var& entry) { return entry["folder"].toString() == key; });

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("folder", key);
    entry->setProperty ("trusted", trusted);
    answers.add (juce::var (entry));

    // The oldest answers go first when the list is full.
    while (answers.size() > maxFolders)
        answers.remove (0);

    auto* root = new juce::DynamicObject();
    root->setProperty ("folders", juce::var (answers));

    // Through a sibling whose write is checked: a disk that fills up half way must not put a
    // cut file, which reads as no answers at all, in place of every folder's answer.
    return SiblingFileWriter::writeText (getFile(), juce::JSON::toString (juce::var (root))).wasOk();
}

} // namespace quor::studio
