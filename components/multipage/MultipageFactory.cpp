#include "components/multipage/MultipageDialog.h"

#include "components/multipage/factory/Actions.h"
#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Inputs.h"
#include "components/multipage/factory/SimpleTasks.h"
#include "components/multipage/factory/NetworkTasks.h"
#include "components/multipage/factory/ArchiveTasks.h"
#include "components/multipage/factory/ConstantProviders.h"
#include "components/multipage/factory/Displays.h"
#include "components/multipage/factory/Tables.h"

#include <map>

namespace quor::multipage
{

namespace
{
template <typename T>
Dialog::Creator makeCreator()
{
    return [] (Dialog& d, int width, const juce::var& object) -> Dialog::PageBase* { return new T (d, width, object); };
}

std::map<juce::Identifier, Dialog::Creator>& getCreatorTable()
{
    static std::map<juce::Identifier, Dialog::Creator> table = [] {
        using namespace factory;
        std::map<juce::Identifier, Dialog::Creator> t;
        t["Branch"] = makeCreator<Branch>();
        t["FileSelector"] = makeCreator<FileSelector>();
        t["Choice"] = makeCreator<Choice>();
        t["ColourChooser"] = makeCreator<ColourChooser>();
        t["Column"] = makeCreator<Column>();
        t["Spacer"] = makeCreator<Spacer>();
        t["List"] = makeCreator<List>();
        t["MarkdownText"] = makeCreator<MarkdownText>();
        t["Placeholder"] = makeCreator<Placeholder>();
        t["Button"] = makeCreator<Button>();
        t["TextInput"] = makeCreator<TextInput>();
        t["CodeEditor"] = makeCreator<CodeEditor>();
        t["Skip"] = makeCreator<Skip>();
        t["FileAction"] = makeCreator<FileAction>();
        t["RelativeFileLoader"] = makeCreator<RelativeFileLoader>();
        t["AppDataFileWriter"] = makeCreator<AppDataFileWriter>();
        t["Launch"] = makeCreator<Launch>();
        t["JavascriptFunction"] = makeCreator<JavascriptFunction>();
        t["ClipboardLoader"] = makeCreator<ClipboardLoader>();
        t["DummyWait"] = makeCreator<DummyWait>();
        t["LambdaTask"] = makeCreator<LambdaTask>();
        t["CoallascatedTask"] = makeCreator<CoallascatedTask>();
        t["CommandLineTask"] = makeCreator<CommandLineTask>();
        t["CopyAsset"] = makeCreator<CopyAsset>();
        t["CopySiblingFile"] = makeCreator<CopySiblingFile>();
        t["DownloadTask"] = makeCreator<DownloadTask>();
        t["HttpRequest"] = makeCreator<HttpRequest>();
        t["UnzipTask"] = makeCreator<UnzipTask>();
        t["VorcDecoder"] = makeCreator<VorcDecoder>();
        t["ProjectInfo"] = makeCreator<ProjectInfo>();
        t["OperatingSystem"] = makeCreator<OperatingSystem>();
        t["PluginDirectories"] = makeCreator<PluginDirectories>();
        t["FileLogger"] = makeCreator<FileLogger>();
        t["DirectoryScanner"] = makeCreator<DirectoryScanner>();
        t["PersistentSettings"] = makeCreator<PersistentSettings>();
        t["SimpleText"] = makeCreator<SimpleText>();
        t["Image"] = makeCreator<Image>();
        t["EventLogger"] = makeCreator<EventLogger>();
        t["HtmlElement"] = makeCreator<HtmlElement>();
        t["Table"] = makeCreator<Table>();
        t["TagList"] = makeCreator<TagList>();
        return t;
    }();
    return table;
}
} // namespace

const juce::Array<juce::Identifier>& Factory::getTypeNames()
{
    static const juce::Array<juce::Identifier> names = [] {
        juce::Array<juce::Identifier> list;

        for (const auto* n : { "Branch", "FileSelector", "Choice", "ColourChooser", "Column", "Spacer", "Image", "HtmlElement",
                               "List", "SimpleText", "MarkdownText", "Placeholder", "Button", "TextInput", "Skip", "Launch",
                               "DummyWait", "LambdaTask", "DownloadTask", "UnzipTask", "CommandLineTask", "VorcDecoder",
                               "AppDataFileWriter", "RelativeFileLoader", "HttpRequest", "CodeEditor", "FileAction",
                               "ProjectInfo", "PluginDirectories", "PersistentSettings", "CopyAsset", "CopySiblingFile",
                               "OperatingSystem", "EventLogger", "FileLogger", "JavascriptFunction", "Table", "TagList",
                               "DirectoryScanner", "ClipboardLoader", "CoallascatedTask" })
            list.add (n);

        return list;
    }();
    return names;
}

Dialog::Creator Factory::getCreator (const juce::Identifier& typeId)
{
    auto& table = getCreatorTable();

    if (auto it = table.find (typeId); it != table.end())
        return it->second;

    return {};
}

void Factory::registerCreator (const juce::Identifier& typeId, Dialog::Creator c)
{
    if (getTypeNames().contains (typeId))
        getCreatorTable()[typeId] = std::move (c);
}

Factory::Factory()
{
    for (const auto& name : getTypeNames())
        items.add ({ name, getCreator (name) });
}

Dialog::PageInfo::Ptr Factory::create (const juce::var& object) const
{
    const auto type = object.getDynamicObject() != nullptr ? object[property_ids::Type].toString() : juce::String();

    if (type.isEmpty())
        return nullptr;

    Dialog::PageInfo::Ptr info (new Dialog::PageInfo());
    info->data = object;

    for (const auto& item : items)
    {
        if (item.typeId.toString() == type)
        {
            info->creator = item.creator;
            break;
        }
    }

    return info;
}

juce::Array<juce::Identifier> Factory::getIdList() const
{
    juce::Array<juce::Identifier> list;

    for (const auto& item : items)
        list.add (item.typeId);

    return list;
}

} // namespace quor::multipage
