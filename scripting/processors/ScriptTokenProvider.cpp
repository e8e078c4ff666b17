/*
 * Fills the editor's completion list from the current state of one script processor. A finished
 * compile of that processor makes onScriptCompiled ask the collection for a rebuild, and
 * collectTokens does the gathering under the script lock. It drives one Run, whose steps append to
 * the same list: include files, templates, the documented classes and live entries of the engine,
 * then keywords and a final clean-up. The long walks poll shouldAbortRebuild, and an abort among
 * the engine's tokens ends the run before the last two steps. Processor and collection may be gone
 * at any call, so both are tested before use.
 */
#include "scripting/processors/ScriptTokenProvider.h"
#include "tools/platform/FolderWalk.h"

#include "core/main_controller/MainController.h"
#include "scripting_base/api/GlobalApiClassNames.h"
#include "scripting/api_objects/ScriptingApiColours.h"
#include "scripting_base/debug/EngineDebugEntries.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "scripting/processors/JavascriptProcessor.h"

namespace quor
{

using ScriptTokenProvider = QuorJavascriptEngine::TokenProvider;

//==============================================================================
ScriptTokenProvider::KeywordToken::KeywordToken (const juce::String& keyword) : ScriptToken (keyword)
{
    description = "QuorScript keyword";
    colour = juce::Colour (0x88ee55cc);
    // The priorities set in this code run from 50 for keywords over 60 for the children of
    // "Colours" and 100 for API methods to 110 for other debug entries.
    priority = 50;
}

bool ScriptTokenProvider::KeywordToken::matches (const juce::String& input, const juce::String& previousToken, int) const
{
    // A keyword stands on its own, so it matches only while previousToken is empty and is not
    // offered as a member of something.
    return previousToken.isEmpty() && matchesInput (input, tokenText);
}

ScriptTokenProvider::DebugInformationToken::DebugInformationToken (DebugInformationBase::Ptr entryToShow, const juce::ValueTree& tree,
                                                        juce::Colour c, DebugInformationBase* parent)
    : TokenWithDot (entryToShow->getCodeToInsert(), parent != nullptr ? parent->getTextForName() : juce::String()),
      entry (entryToShow), apiTree (tree)
{
    // A child's code may carry the placeholder %PARENT% for the name of whatever holds it. It is
    // resolved here from the prefix given to the base class; a token that still contains it at the
    // end is dropped by Run::cleanUp.
    if (parent != nullptr && tokenText.contains ("%PARENT%"))
        tokenText = replaceParentWildcard (tokenText, prefix);

    colour = c;
    priority = 110;

    const auto dataType = entry->getTextForDataType();

    if (dataType.isNotEmpty())
    {
        link = MarkdownLink::makeWithKind ("/scripting/scripting-api" + MarkdownLink::makeUrlWithSlash (dataType), MarkdownLink::numKinds);
        // An entry whose data type is a global API class is described by a link to its
        // documentation, every other one by its type and its own description. An API class with an
        // invalid link gets no description here.
        apiClass = getGlobalApiClassNames().contains (dataType);
    }

    if (! apiClass)
        description = "**Type:** `" + entry->getTextForType() + "`  \n" + entry->getDescription().getText();
    else if (link.getKind() != MarkdownLink::Invalid)
        description = " [Doc Reference](" + juce::String (script_tokens::documentationSite) + script_tokens::getFolderWebForm (link) + ")";
}

// The call code is built with the entry's own name and not with its class name, so the methods of
// a class are offered once for each object of that class. ApiToken below is the form for classes
// that are called by their own name.
ScriptTokenProvider::ObjectMethodToken::ObjectMethodToken (DebugInformationBase::Ptr ownerEntry, const juce::ValueTree& method)
    : TokenWithDot (script_tokens::getCallCode (method, ownerEntry->getTextForName()), ownerEntry->getTextForName()),
      owner (ownerEntry), methodEntry (method),
      link (script_tokens::getMethodLink (ownerEntry->getTextForName(), method.getProperty ("name").toString()))
{
    description = script_tokens::withDocReference (method.getProperty ("description").toString(), link);
    colour = juce::Colour (0xffee88cc);
    priority = 100;
}

juce::Array<juce::Range<int>> ScriptTokenProvider::ObjectMethodToken::getSelectionRanges (const juce::String& input) const
{
    // When the inserted code holds an empty body, that place is selected first, so typing goes on
    // inside it; otherwise the base class chooses the ranges.
    auto ranges = script_tokens::selectEmptyBody (getCodeToInsert (input));
    return ranges.isEmpty() ? TokenWithDot::getSelectionRanges (input) : ranges;
}

ScriptTokenProvider::ApiToken::ApiToken (const juce::String& className, const juce::ValueTree& method)
    : TokenWithDot (className + "." + method.getProperty ("name").toString() + method.getProperty ("arguments").toString(), className),
      link (script_tokens::getMethodLink (className, method.getProperty ("name").toString()))
{
    description = script_tokens::withDocReference (method.getProperty ("description").toString(), link);
    colour = juce::Colour (0xff66aacc);
    priority = 100;
}

//==============================================================================
/** One rebuild: the state the steps share. Each step answers false when the run must end. */
class ScriptTokenProvider::Run
{
public:
    Run (const TokenProvider& p, JavascriptProcessor& jp, mcl::TokenCollection::List& t)
        : provider (p), processor (jp), tokens (t), holder (dynamic_cast<ApiProviderBase::Holder*> (&jp))
    {
        // Without a holder the tree stays invalid. Looking up a class in it gives another invalid
        // tree without children, so the documentation loops below add nothing and need no test of
        // their own.
        if (holder != nullptr)
            apiTree = holder->getApiDocumentation();
    }

    void addIncludeFiles()
    {
        const auto folder = provider.getScriptsFolder();

        if (! folder.isDirectory())
            return;

        juce::Array<juce::File> included;

        // Files the engine has already included are collected first, so that the loop below does
        // not offer them a second time.
        if (auto* engine = processor.getScriptEngine())
            for (int i = 0; i < engine->getNumIncludedFiles(); ++i)
                included.add (engine->getIncludedFile (i));

        const auto walk = FolderWalk::list (folder, "*.js", true);
        passedOver = walk.passedOver();

        for (const auto& f : walk.files)
        {
            const auto path = f.getParentDirectory().getFullPathName();

            // Both folder names are searched in the full path of the parent folder, so files in
            // deeper subfolders of such a folder are left out as well.
            if (f.isHidden() || included.contains (f) || path.contains ("ScriptProcessors") || path.contains ("ConnectedScripts"))
                continue;

            tokens.add (new IncludeFileToken (folder, f));
        }
    }

    void addTemplates()
    {
        // The processors of this build declare no templates of their own: the graphics object
        // of paint routines is the one.
        const std::pair<juce::String, juce::String> templates[] = { { "g", "Graphics" } };

        for (const auto& [expression, className] : templates)
            if (expression.isNotEmpty())
                for (const auto& method : apiTree.getChildWithName (className))
                    tokens.add (new TemplateToken (expression, method));
    }

    ApiProviderBase* findEngine() const
    {
        // The provider of the holder goes before the processor's own engine. The result may be
        // null, in which case collectTokens skips the engine's tokens and still adds the keywords.
        if (holder != nullptr)
            if (auto* p = holder->getProvider())
                return p;

        return processor.getScriptEngine();
    }

    /** Every documented method of the class, as API tokens. */
    bool addApiTokens (const juce::String& className)
    {
        for (const auto& method : apiTree.getChildWithName (className))
        {
            if (aborted())
                return false;

            tokens.add (new ApiToken (className, method));
        }

        return true;
    }

    // The entries are read live by index. A null entry ends the run just as an abort does.
    bool addEntries (ApiProviderBase& engine)
    {
        for (int i = 0; i < engine.getEntryCount(); ++i)
        {
            if (aborted())
                return false;

            auto entry = engine.getEntry (i);

            if (entry == nullptr)
                return false;

            const auto c = colourOf (engine, *entry);
            tokens.add (new DebugInformationToken (entry, apiTree, c));

            const auto dataType = entry->getTextForDataType();

            // A global API class is offered under its class name from the documentation alone. Any
            // other entry goes through addObjectTokens, which uses the entry's name; its answer is
            // not needed here, as the children of a top-level entry are walked in either case.
            if (dataType.isNotEmpty() && getGlobalApiClassNames().contains (dataType))
            {
                if (! addApiTokens (dataType))
                    return false;
            }
            else
            {
                addObjectTokens (engine, entry, true);
            }

            addChildTokens (engine, entry, c, true, 0);
        }

        return true;
    }

    void addKeywords()
    {
        for (const auto& keyword : getKeywords())
            tokens.add (new KeywordToken (keyword));
    }

    /** Drops the tokens no one could type: indexed children, unresolved parents, the
        argument and local lists of callbacks. */
    void cleanUp()
    {
        // Walking backwards keeps the indices still to be visited valid when a token is removed.
        for (int i = tokens.size(); --i >= 0;)
        {
            const auto& text = tokens.getUnchecked (i)->tokenText;

            if (text.containsChar ('[') || text.contains ("%PARENT%") || text.endsWith (".args") || text.endsWith (".locals"))
                tokens.remove (i);
        }
    }

    /** What the walk of the scripts folder passed over (addIncludeFiles). */
    juce::StringArray passedOver;

private:
    // Children of children are walked this deep at most: an object that holds itself would
    // otherwise be walked without end.
    static constexpr int maxChildDepth = 16;

    bool aborted() const { return provider.shouldAbortRebuild (juce::Thread::getCurrentThread()); }

    /** The object an entry shows or acts on. */
    static DebugableObjectBase* wrappedObject (DebugInformationBase& entry)
    {
        // The shown object goes first; the action object is only the fallback, and both may be
        // null.
        auto* o = entry.getObject();
        return o != nullptr ? o : entry.getActionObject();
    }

    static juce::Colour colourOf (ApiProviderBase& engine, DebugInformationBase& entry)
    {
        juce::Colour c;
        char letter = 0;
        // The badge call gives a colour and a letter; only the colour is of use for a token.
        engine.getTypeBadge (entry.getType(), c, letter);
        return c;
    }

    /** The tokens of the entry's documented class and of its API object's constants; whether
        the entry's class was found in the documentation (fromEngine: the walk started at the
        engine's own entries, not below an API object's constant). */
    bool addObjectTokens (ApiProviderBase& engine, DebugInformationBase::Ptr entry, bool fromEngine)
    {
        const auto name = entry->getTextForName();

        auto* object = wrappedObject (*entry);

        // These tokens are added before the class is looked up, so a look and feel object offers
        // its function names even if the documentation does not list its class.
        if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (object) != nullptr)
            for (const auto& functionName : ScriptingObjects::ScriptedLookAndFeel::getAllFunctionNames())
                tokens.add (new LookAndFeelToken (name, functionName));

        // The documented class: the shown object's class name (a component's data type text is
        // its own name), else the entry's data type ("String", "Array" ...).
        const auto className = object != nullptr ? object->getObjectName().toString() : entry->getTextForDataType();

        if (className.isEmpty())
            return false;

        const auto classTree = apiTree.getChildWithName (className);

        // Below an API object's constant the methods of "String" are left out, or each text value
        // there would add the whole list again. The false answer lets addChildTokens go on to the
        // children instead.
        if (! classTree.isValid() || (! fromEngine && className == "String"))
            return false;

        for (const auto& method : classTree)
        {
            if (aborted())
                return false;

            tokens.add (new ObjectMethodToken (entry, method));
        }

        if (auto* api = dynamic_cast<ApiClass*> (object))
        {
            for (int i = 0; i < api->getNumConstants(); ++i)
            {
                const auto constantName = api->getConstantName (i);
                const auto value = api->getConstantValue (i);

                // A plain value is complete as one constant token. An object value needs an entry
                // of its own, because its methods and children are offered too.
                if (! value.isObject())
                {
                    tokens.add (new ObjectConstantToken (name, constantName.toString(), value));
                    continue;
                }

                // The entry is handed to a token and may outlive this walk, so it keeps a weak
                // reference and the constant's index and reads the value when asked. Once the API
                // object is gone it gives an empty value.
                juce::WeakReference<DebugableObjectBase> weakApi (api);
                DebugInformationBase::Ptr valueEntry (new LambdaValueInformation ([weakApi, i]() -> juce::var
                {
                    auto* o = weakApi.get();
                    return o != nullptr ? o->getConstantValue (i) : juce::var();
                }, constantName, juce::Identifier (entry->getCodeToInsert()), DebugInformation::Constant, entry->getLocation()));

                tokens.add (new DebugInformationToken (valueEntry, apiTree, juce::Colours::white, entry.get()));
                // The false flag marks everything from here down as lying below a constant, which
                // is what switches off the "String" methods.
                addChildTokens (engine, valueEntry, juce::Colours::white, false, 1);
            }
        }

        return true;
    }

    // Works in turn with addObjectTokens: each child gets its own token, then the tokens of its
    // class, and its children are walked only if no documented class was found. An abort inside
    // addObjectTokens also answers false, but the next walk tests for it before adding a child.
    void addChildTokens (ApiProviderBase& engine, DebugInformationBase::Ptr entry, juce::Colour, bool flag, int depth)
    {
        if (! entry->isAutocompleteable() || depth > maxChildDepth)
            return;

        // Children of the entry named "Colours" are shown in the colour their value stands for
        // instead of their type's colour, and with a lower priority than other entries.
        const bool colours = entry->getTextForName() == "Colours";

        for (int i = 0; i < entry->getNumChildElements(); ++i)
        {
            if (aborted())
                return;

            auto child = entry->getChildElement (i);

            // A null child ends the walk of this entry's remaining children; the tokens already
            // added stay.
            if (child == nullptr)
                return;

            const auto childColour = colours ? juce::Colour (ScriptingApi::Colours::colourFromVar (child->getTextForValue()))
                                             : colourOf (engine, *child);
            auto* token = new DebugInformationToken (child, apiTree, childColour, entry.get());

            if (colours)
                token->priority = 60;

            tokens.add (token);

            if (! addObjectTokens (engine, child, flag))
                addChildTokens (engine, child, childColour, flag, depth + 1);
        }
    }

    const TokenProvider& provider;
    JavascriptProcessor& processor;
    mcl::TokenCollection::List& tokens;
    // The same object as the processor, seen through another interface; null when the processor
    // does not implement it.
    ApiProviderBase::Holder* holder = nullptr;
    juce::ValueTree apiTree;
};

//==============================================================================
ScriptTokenProvider::TokenProvider (JavascriptProcessor* p, Collection* c) : processor (p), collection (c)
{
    // The registration is undone in the destructor through the same path. Without a processor or
    // main controller there is no broadcaster, and the provider is never told of compiles.
    if (p != nullptr)
        if (auto* mc = p->getMainControllerOfScript())
            mc->getScriptCompileBroadcaster().addScriptListener (this);
}

ScriptTokenProvider::~TokenProvider()
{
    if (auto* p = processor.get())
        if (auto* mc = p->getMainControllerOfScript())
            mc->getScriptCompileBroadcaster().removeScriptListener (this);

    // From here on weak references to this provider read as null, before its members are
    // destroyed.
    masterReference.clear();
}

const juce::StringArray& ScriptTokenProvider::getKeywords()
{
    static const juce::StringArray keywords { "var", "if", "else", "do", "null", "while", "for", "break", "continue", "undefined",
                                              "function", "return", "true", "false", "new", "typeof", "switch", "case", "default",
                                              "reg", "in", "inline", "const", "global", "local", "include", "readLock", "writeLock",
                                              "extern", "namespace", "isDefined" };
    return keywords;
}

juce::File ScriptTokenProvider::getScriptsFolder() const
{
    auto* p = processor.get();

    if (p == nullptr)
        return {};

    // The processor's own folder wins over the shared scripts folder. An empty file means that
    // neither could be found.
    if (const auto own = p->getScriptFolder(); own != juce::File())
        return own;

    auto* mc = p->getMainControllerOfScript();
    return mc != nullptr ? mc->getFrontendHandler().getSubDirectory (FileHandlerBase::Scripts) : juce::File();
}

bool ScriptTokenProvider::shouldAbortRebuild (juce::Thread* thread) const
{
    // The thread is null when the caller does not run on a JUCE thread, such as the message
    // thread; then only the state of the processor decides.
    if (thread != nullptr && thread->threadShouldExit())
        return true;

    auto* p = processor.get();

    if (p == nullptr)
        return true;

    auto* holder = dynamic_cast<ApiProviderBase::Holder*> (p);
    // A holder that is being rebuilt is about to replace the entries this walk reads, so the walk
    // gives up.
    return holder != nullptr && holder->isRebuilding();
}

void ScriptTokenProvider::onScriptCompiled (Dispatchable* scriptProcessor)
{
    auto* p = processor.get();

    // Compiles of other processors are ignored. The cast brings both sides to the same base type,
    // so that the comparison is between the same kind of pointer.
    if (p == nullptr || scriptProcessor != dynamic_cast<Dispatchable*> (p))
        return;

    if (auto* c = collection.get())
        c->rebuild();
}

void ScriptTokenProvider::collectTokens (mcl::TokenCollection::List& tokens)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    auto* mc = p->getMainControllerOfScript();

    if (mc == nullptr)
        return;

    // The lock is held until the function returns, through the folder walk and the console output
    // as well. A long rebuild therefore depends on the abort checks to let go of it early.
    const juce::ScopedLock scriptLock (mc->getScriptLock());
    Run run (*this, *p, tokens);

    run.addIncludeFiles();

    // What the scripts folder's walk passed over is said in the processor's console once: a
    // rebuild follows every compile, and the same lines each time would bury the rest.
    if (run.passedOver != lastPassedOver)
    {
        // Only lines that the previous rebuild did not have are written: after {a}, a run with {a,
        // b} writes b alone. A line that disappears for one rebuild and comes back is written
        // again, since just the latest list is remembered.
        for (const auto& line : run.passedOver)
            if (! lastPassedOver.contains (line))
                mc->getConsoleHandler().writeToConsole (line, 1, dynamic_cast<Dispatchable*> (p));

        lastPassedOver = run.passedOver;
    }

    run.addTemplates();

    if (auto* engine = run.findEngine())
    {
        // An aborted or destroyed engine empties the collection until the next rebuild. One
        // listener per provider: a rebuild replaces the previous one's.
        if (auto* scriptEngine = dynamic_cast<QuorJavascriptEngine*> (engine))
        {
            scriptEngine->abortBroadcaster.removeListener (*this);
            scriptEngine->abortBroadcaster.addListener (*this, [] (TokenProvider& provider, bool)
            {
                if (auto* c = provider.collection.get())
                    c->clearTokens();
            }, false);
        }

        // The methods of "Content" are added first, whether or not the engine has an entry for
        // that class. If either step answers false, the list keeps what was gathered so far,
        // without the keywords and the clean-up.
        if (! run.addApiTokens ("Content") || ! run.addEntries (*engine))
            return;
    }

    run.addKeywords();
    // The clean-up must come last, since it looks at the finished list and cannot catch tokens
    // added after it.
    run.cleanUp();
}

} // namespace quor
