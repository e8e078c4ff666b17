#pragma once

#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "scripting_base/debug/ApiProviderBase.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/ScriptTokens.h"

namespace quor
{

class JavascriptProcessor;

/** The script engine's source of autocomplete tokens for one script processor: the script
    files that could be included, the debug entries of the processor's compiled engine
    (variables, namespaces, functions, callbacks, API objects) with their children,
    look-and-feel templates for scripted look-and-feel objects, the language's keywords, and,
    from the processor's API documentation tree (when it has one), the methods of the API
    classes with ready-made call code.

    It registers as a script-compile listener of the processor's main controller: a compile of
    its processor asks the collection to rebuild. A run also listens to the engine's abort
    broadcaster: an aborted or destroyed engine empties the collection until the next rebuild.

    The token collection itself has not landed: the provider reaches it through Collection,
    the two requests it makes of it (rebuild, drop the tokens), which the collection's owner
    implements.

    Threads: collectTokens runs on the collection's rebuild thread holding the main
    controller's script lock, so the engine's debug entries do not change meanwhile; it checks
    shouldAbortRebuild between entries. Compile notices come on the message thread, abort
    notices from the thread that aborts or destroys the engine. Processor and collection are
    held weakly.
*/
struct QuorJavascriptEngine::TokenProvider : public mcl::TokenCollection::Provider,
                                             public GlobalScriptCompileListener
{
    /** What the provider asks of the collection it serves. */
    struct Collection
    {
        virtual ~Collection() = default;

        /** Starts a rebuild (the provider's collectTokens runs again from scratch). */
        virtual void rebuild() = 0;

        /** Drops every token under the collection's lock and tells its listeners. */
        virtual void clearTokens() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Collection)
    };

    struct KeywordToken;
    struct DebugInformationToken;
    struct ObjectMethodToken;
    struct ApiToken;

    /** For the processor (may be null) and the collection that shows its tokens. */
    TokenProvider (JavascriptProcessor* processor, Collection* collection);
    ~TokenProvider() override;

    /** Appends this processor's tokens (see the class notes and the order of the steps in
        the source). */
    void collectTokens (mcl::TokenCollection::List& tokens) override;

    /** True when the thread was asked to exit, the processor is gone or its API holder is
        rebuilding its entries. */
    bool shouldAbortRebuild (juce::Thread* thread) const override;

    /** A compile of this provider's processor asks for a rebuild; others are ignored. */
    void onScriptCompiled (Dispatchable* scriptProcessor) override;

    /** The language's keywords, in the order they are offered. */
    static const juce::StringArray& getKeywords();

    /** The folder below which include files are offered: the processor's script folder, or
        the file handler's folder for scripts when the processor has none. */
    juce::File getScriptsFolder() const;

private:
    class Run;

    juce::WeakReference<JavascriptProcessor> processor;
    juce::WeakReference<Collection> collection;

    /** The lines the console last had from the scripts folder's walk: written by collectTokens
        only, under the main controller's script lock. */
    juce::StringArray lastPassedOver;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenProvider)
    JUCE_DECLARE_NON_COPYABLE (TokenProvider)
};

/** A keyword: matches only when there is no previous token. */
struct QuorJavascriptEngine::TokenProvider::KeywordToken : public ScriptToken
{
    explicit KeywordToken (const juce::String& keyword);
    bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
};

/** An entry of the engine's debug information (a variable, a namespace member, a callback,
    an API object or one of their children). */
struct QuorJavascriptEngine::TokenProvider::DebugInformationToken : public TokenWithDot
{
    DebugInformationToken (DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree, juce::Colour colour,
                           DebugInformationBase* parent = nullptr);

    MarkdownLink getLink() const override { return link; }

    /** Whether the entry's data type is one of the global API classes. */
    bool isApiClass() const noexcept { return apiClass; }

    DebugInformationBase::Ptr entry;
    juce::ValueTree apiTree;
    MarkdownLink link;
    bool apiClass = false;
};

/** A documented method of an object entry, as call code on the entry's name. */
struct QuorJavascriptEngine::TokenProvider::ObjectMethodToken : public TokenWithDot
{
    ObjectMethodToken (DebugInformationBase::Ptr owner, const juce::ValueTree& methodEntry);

    juce::Array<juce::Range<int>> getSelectionRanges (const juce::String& input) const override;
    MarkdownLink getLink() const override { return link; }

    DebugInformationBase::Ptr owner;
    juce::ValueTree methodEntry;
    MarkdownLink link;
};

/** A documented method of a global API class: class + "." + name + arguments. */
struct QuorJavascriptEngine::TokenProvider::ApiToken : public TokenWithDot
{
    ApiToken (const juce::String& className, const juce::ValueTree& methodEntry);
    MarkdownLink getLink() const override { return link; }

    MarkdownLink link;
};

} // namespace quor
