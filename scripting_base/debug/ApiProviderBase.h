#pragma once

#include "scripting_base/debug/DebugInformation.h"
#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

class JavascriptCodeEditor;

/** What the script tools see of whatever exposes debuggable entries (the script
    engine): a flat list of top-level entries, the badge of an entry type, the hover
    text of a token and the object behind a token.

    Threads: asked on the message thread; the owner rebuilds the entries on the script
    thread inside a Holder::RebuildScope.
*/
class ApiProviderBase
{
public:
    virtual ~ApiProviderBase() = default;

    virtual int getEntryCount() const = 0;
    virtual DebugInformationBase::Ptr getEntry (int index) = 0;

    /** White and 'U' for every type unless a provider knows better. */
    virtual void getTypeBadge (int type, juce::Colour& colour, char& letter);

    /** Data type, name and value of the object behind the token; empty without one. */
    virtual juce::String getHoverText (const juce::String& token);

    /** The first non-internal object whose object or instance name is the token. */
    virtual DebugableObjectBase* findObject (const juce::String& token);

    class ApiComponentBase;

    /** Implemented by whatever owns a provider (script processors, dialog state): hands
        out the provider, guards its entries with a read-write lock while they are
        rebuilt and tells listening components about rebuilds. The editor hooks have
        empty defaults.

        Threads: components register and are notified on the message thread; the
        rebuild holds debugLock for writing on the script thread, readers hold it for
        reading and give up early while isRebuilding() says so.
    */
    class Holder
    {
    public:
        Holder();
        virtual ~Holder();

        virtual ApiProviderBase* getProvider() = 0;
        virtual int getEditorFontSize() const { return 15; }
        virtual void editorFocusChanged (juce::Component* /*editor*/, juce::CodeDocument::Position /*caret*/) {}
        virtual JavascriptCodeEditor* getFocusedEditor() { return nullptr; }
        virtual juce::ValueTree getApiDocumentation() { return {}; }
        virtual void goToDefinition (const juce::String& /*token*/, const juce::String& /*namespaceId*/) {}
        virtual void notifyProviderRebuilt();
        virtual bool handleEditorKey (const juce::KeyPress&, JavascriptCodeEditor*) { return false; }
        virtual void addEditorMenuItems (juce::PopupMenu&, JavascriptCodeEditor*, const juce::MouseEvent&) {}
        virtual bool performEditorMenuAction (int /*menuResult*/, JavascriptCodeEditor*) { return false; }
        virtual void paintEditorOverlay (const juce::Identifier& /*snippetId*/, juce::Graphics&, JavascriptCodeEditor*) {}
        virtual void gutterClicked (const juce::Identifier& /*snippetId*/, JavascriptCodeEditor*, const juce::MouseEvent&) {}

        void notifyProviderEmptied();
        bool isRebuilding() const noexcept { return rebuilding.load(); }
        juce::ReadWriteLock& getDebugLock() noexcept { return debugLock; }

        void addRepaintTarget (juce::Component* c);
        void removeRepaintTarget (juce::Component* c);
        void triggerRepaint() { repaintUpdater.triggerAsyncUpdate(); }

        /** Marks the entries as being rebuilt and holds the debug lock for writing. */
        struct RebuildScope
        {
            explicit RebuildScope (Holder& h);
            ~RebuildScope();

            Holder& holder;
            const bool wasRebuilding;
        };

    private:
        friend class ApiComponentBase;

        struct RepaintUpdater : public juce::AsyncUpdater
        {
            void handleAsyncUpdate() override;
            juce::Array<juce::Component::SafePointer<juce::Component>> repaintTargets;
        };

        juce::ReadWriteLock debugLock;
        std::atomic<bool> rebuilding { false }; // written by the script thread, read by the tools
        juce::Array<juce::WeakReference<ApiComponentBase>> registeredComponents;
        RepaintUpdater repaintUpdater;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    /** Base of the components that show a provider's entries (code editor, autocomplete,
        watch table). Registers at its holder for its lifetime. */
    class ApiComponentBase
    {
    public:
        explicit ApiComponentBase (Holder* h);
        virtual void providerRebuilt() {}
        virtual void providerEmptied() {}
        virtual ~ApiComponentBase();

        void registerAtHolder();
        void unregisterFromHolder();
        ApiProviderBase* getProvider();

    protected:
        juce::WeakReference<Holder> holder;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ApiComponentBase)
    };
};

/** The badge of an entry type: a letter and the kind's colour with alpha 0x99 and
    brightness 0.8. */
void getEntryTypeBadge (int type, char& letter, juce::Colour& colour);

/** The text autocomplete inserts for a method record of the API documentation tree;
    callback setters get a complete function template. */
juce::String buildApiInsertText (const juce::ValueTree& methodRecord, const juce::String& objectName);

/** The description shown for a method record: description and, when given, the
    return type. */
juce::AttributedString buildApiDescription (const juce::ValueTree& methodRecord, juce::Colour colour);

/** Takes the location of a debuggable object held by the value when it has one. */
void updateLocationFromValue (DebugableObjectBase::Location& location, const juce::var& value);

} // namespace quor
