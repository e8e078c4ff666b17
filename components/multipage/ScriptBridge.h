#pragma once

#include "components/multipage/MultipageDialog.h"

namespace quor::multipage
{

/** The base of the objects page scripts reach: a dynamic object that knows its State,
    registers native methods with a help text and tests argument counts. Errors are thrown as
    juce::String; the engine turns them into script errors with that message.

    Threads: methods run on the thread of the script (the message thread, or the job thread
    while it holds the message-thread lock). Component work goes through
    forEachElementComponent, which posts itself to the message thread from other threads. */
class ApiObject : public juce::DynamicObject
{
public:
    explicit ApiObject (State& s) : state (&s) {}
    ~ApiObject() override = default;

    void registerMethod (const juce::Identifier& name, juce::var::NativeFunction f, const juce::String& help);

    /** Registers a member function of the derived object as the method of that name. */
    template <typename Owner>
    void registerMember (const juce::Identifier& name, juce::var (Owner::*method) (const juce::var::NativeFunctionArgs&),
                         const juce::String& help)
    {
        auto* owner = static_cast<Owner*> (this);
        registerMethod (name, [owner, method] (const juce::var::NativeFunctionArgs& a) { return (owner->*method) (a); }, help);
    }

    /** Throws the message (or "Argument amount mismatch: Expected <n>") when the count differs. */
    static void checkArgumentCount (const juce::var::NativeFunctionArgs& args, int expected, const juce::String& message = {});

    /** Calls f with every element component of the State's dialogs whose description is d (the
        same object) or, with a non-empty id, whose element id is the id. On the message thread
        at once; from other threads posted there (through weak references to the dialogs). */
    void forEachElementComponent (const juce::var& d, const juce::Identifier& id,
                                  const std::function<void (Dialog::PageBase*)>& f) const;

    static void forEachElementComponent (State& s, const juce::var& d, const juce::Identifier& id,
                                         const std::function<void (Dialog::PageBase*)>& f);

    /** The State's first dialog when it is alive, or null. Message thread. */
    static Dialog* getFirstDialog (State& s);

    State* state;
    std::map<juce::Identifier, juce::String> helpTexts;
};

/** "Console": "print" logs a value with type Script, "setError" shows a message at an element. */
class LogFunction : public ApiObject
{
public:
    explicit LogFunction (State& s);
    ~LogFunction() override = default;

    juce::var print (const juce::var::NativeFunctionArgs& args);
    juce::var setError (const juce::var::NativeFunctionArgs& args);
};

/** "document": finds and creates elements, reads and sets the markdown style data, the
    clipboard, text files, page navigation, manual actions, bound native callbacks and the
    global event listeners.

    Found elements are cached for the page they were found on: a page change (another current
    page index) or a reset of the State (which makes a new document object) drops the cache, so
    it holds at most the elements of one page and never returns one of a page no longer shown. */
class Dom : public ApiObject
{
public:
    explicit Dom (State& s);
    ~Dom() override = default;

    juce::var getElementById (const juce::var::NativeFunctionArgs& args);
    juce::var getElementByTagName (const juce::var::NativeFunctionArgs& args);
    juce::var getStyleData (const juce::var::NativeFunctionArgs& args);
    juce::var setStyleData (const juce::var::NativeFunctionArgs& args);
    juce::var getClipboardContent (const juce::var::NativeFunctionArgs& args);
    juce::var copyToClipboard (const juce::var::NativeFunctionArgs& args);
    juce::var writeFile (const juce::var::NativeFunctionArgs& args);
    juce::var readFile (const juce::var::NativeFunctionArgs& args);
    juce::var navigate (const juce::var::NativeFunctionArgs& args);
    juce::var createElement (const juce::var::NativeFunctionArgs& args);
    juce::var callAction (const juce::var::NativeFunctionArgs& args);
    juce::var bindCallback (const juce::var::NativeFunctionArgs& args);
    juce::var addEventListener (const juce::var::NativeFunctionArgs& args);
    juce::var removeEventListener (const juce::var::NativeFunctionArgs& args);
    juce::var clearEventListeners (const juce::var::NativeFunctionArgs& args);

    void clearElementCache() { elementCache.clearQuick(); }

    juce::Array<juce::var> elementCache;

private:
    /** The page index the cached elements were found on; -1 while the cache is empty. */
    int cachePageIndex = -1;
};

} // namespace quor::multipage
