#include "components/markdown/ControllerDocumentation.h"

#include "components/markdown/MarkdownPreview.h"

#include <map>

namespace quor
{

namespace
{
struct Entry
{
    juce::Component::SafePointer<juce::Component> preview, lastEditor;
    juce::WeakReference<MarkdownDatabaseHolder> holder;
    QuorSettings::Data* settings = nullptr;
};

std::map<MainController*, Entry>& entries()
{
    static std::map<MainController*, Entry> e;
    return e;
}

const Entry* find (MainController* mc)
{
    auto it = entries().find (mc);
    return it != entries().end() ? &it->second : nullptr;
}
} // namespace

void ControllerDocumentation::setPreview (MainController* mc, MarkdownPreview* preview) { entries()[mc].preview = preview; }

MarkdownPreview* ControllerDocumentation::getPreview (MainController* mc)
{
    auto* e = find (mc);
    return e != nullptr ? dynamic_cast<MarkdownPreview*> (e->preview.getComponent()) : nullptr;
}

void ControllerDocumentation::setHolder (MainController* mc, MarkdownDatabaseHolder* holder) { entries()[mc].holder = holder; }

MarkdownDatabaseHolder* ControllerDocumentation::getHolder (MainController* mc)
{
    auto* e = find (mc);
    return e != nullptr ? e->holder.get() : nullptr;
}

void ControllerDocumentation::setSettingsData (MainController* mc, QuorSettings::Data* data) { entries()[mc].settings = data; }

QuorSettings::Data* ControllerDocumentation::getSettingsData (MainController* mc)
{
    auto* e = find (mc);
    return e != nullptr ? e->settings : nullptr;
}

void ControllerDocumentation::setLastActiveEditor (MainController* mc, juce::Component* editor) { entries()[mc].lastEditor = editor; }

juce::Component* ControllerDocumentation::getLastActiveEditor (MainController* mc)
{
    auto* e = find (mc);
    return e != nullptr ? e->lastEditor.getComponent() : nullptr;
}

void ControllerDocumentation::clear (MainController* mc) { entries().erase (mc); }

} // namespace quor
