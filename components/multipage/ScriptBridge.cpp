/*
 * Gives page scripts their console and document objects and the native functions behind them. A
 * constructor registers member functions under script names; a script call then lands in a method
 * that tests its arguments, works on the State and its dialogs, and answers with a var or throws a
 * juce::String. Element lookups read the page descriptions and wrap a match in an Element, while
 * work on components goes through forEachElementComponent, which runs at once on the message
 * thread and is posted there otherwise. The State is shared by these objects: its current page
 * index decides where lookups search and when cached elements are dropped. Page changes are posted
 * too, so a script goes on before the new page is shown.
 */
#include "components/multipage/ScriptBridge.h"

#include "components/multipage/HtmlParser.h"
#include "components/multipage/PropertyIds.h"
#include "components/multipage/ScriptElement.h"
#include "components/multipage/factory/Actions.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/ClipboardText.h"

namespace quor::multipage
{

namespace ids = property_ids;

// --- ApiObject ---------------------------------------------------------------------------------

void ApiObject::registerMethod (const juce::Identifier& name, juce::var::NativeFunction f, const juce::String& help)
{
    // The function becomes a property of this object, which is how a script finds it by name.
    // Registering a name again replaces both the function and its help text.
    setMethod (name, std::move (f));
    helpTexts[name] = help;
}

// Call this before reading args.arguments: that is a bare pointer with no bounds check of its own.
// The count must match exactly, so surplus arguments are refused as well as missing ones.
void ApiObject::checkArgumentCount (const juce::var::NativeFunctionArgs& args, int expected, const juce::String& message)
{
    if (args.numArguments != expected)
        throw message.isNotEmpty() ? message : "Argument amount mismatch: Expected " + juce::String (expected);
}

// Null covers two cases: no dialog in the list, and a first entry that is no longer alive. Callers
// must test for it.
Dialog* ApiObject::getFirstDialog (State& s)
{
    auto dialogs = s.getDialogs();
    return dialogs.isEmpty() ? nullptr : dynamic_cast<Dialog*> (dialogs.getFirst());
}

void ApiObject::forEachElementComponent (const juce::var& d, const juce::Identifier& id,
                                         const std::function<void (Dialog::PageBase*)>& f) const
{
    forEachElementComponent (*state, d, id, f);
}

// A void d or a null id switches that test off, so a caller gives one and leaves the other empty.
// Off the message thread this returns before f has run, so the caller can't rely on results from f
// there.
void ApiObject::forEachElementComponent (State& s, const juce::var& d, const juce::Identifier& id,
                                         const std::function<void (Dialog::PageBase*)>& f)
{
    // Everything is captured by value because the posted copy of this function runs after the
    // caller's arguments are gone.
    auto walk = [d, id, f] (Dialog& dialog) {
        Dialog::PageBase::callRecursive (&dialog, [&] (Dialog::PageBase* p) {
            if ((d.isObject() && p->getDescription() == d) || (! id.isNull() && p->getElementId() == id))
                f (p);
            // False keeps the walk going after a match, since several components may show the same
            // description and f is meant for each of them.
            return false;
        });
    };

    for (auto* link : s.getDialogs())
    {
        auto* dialog = dynamic_cast<Dialog*> (link);

        if (dialog == nullptr)
            continue;

        if (isOnMessageThread())
            walk (*dialog);
        else
            juce::MessageManager::callAsync ([walk, weak = juce::WeakReference<Dialog> (dialog)] {
                // The dialog can be deleted between posting and running; the weak reference is
                // then null and the work is dropped.
                if (auto* target = weak.get())
                    walk (*target);
            });
    }
}

// --- LogFunction -------------------------------------------------------------------------------

LogFunction::LogFunction (State& s) : ApiObject (s)
{
    registerMember<LogFunction> ("print", &LogFunction::print, "Prints a value to the console.");
    registerMember<LogFunction> ("setError", &LogFunction::setError, "Throws an error and displays a popup with the message");
}

juce::var LogFunction::print (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    state->logMessage (MessageType::Script, args.arguments[0].toString());
    return {};
}

// Takes an element id and a message. Each dialog is searched separately, so when two dialogs show
// the same page both mark their own component; a dialog without a match is left as it is.
juce::var LogFunction::setError (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2);
    const auto id = args.arguments[0].toString();
    const auto message = args.arguments[1].toString();

    for (auto* link : state->getDialogs())
    {
        auto* dialog = dynamic_cast<Dialog*> (link);

        if (dialog == nullptr)
            continue;

        Dialog::PageBase* found = nullptr;
        Dialog::PageBase::callRecursive (dialog, [&] (Dialog::PageBase* p) {
            if (p->getElementId().toString() == id)
                found = p;
            // True ends the search at the first match, so with a duplicate id the component met
            // first gets the message.
            return found != nullptr;
        });

        if (found != nullptr)
        {
            found->toggleHelpPopup (message);
            dialog->setCurrentErrorElement (found);
        }
    }

    return {};
}

// --- Dom ---------------------------------------------------------------------------------------

Dom::Dom (State& s) : ApiObject (s)
{
    registerMember<Dom> ("getElementById", &Dom::getElementById, "Returns the first element that matches the given ID");
    registerMember<Dom> ("getElementByTagName", &Dom::getElementByTagName, "Returns an array with all elements that match the given Type.");
    registerMember<Dom> ("getStyleData", &Dom::getStyleData, "Returns the global markdown style data.");
    registerMember<Dom> ("setStyleData", &Dom::setStyleData, "Sets the global markdown style data");
    registerMember<Dom> ("getClipboardContent", &Dom::getClipboardContent, "Returns the current clipboard content");
    registerMember<Dom> ("copyToClipboard", &Dom::copyToClipboard, "Copies the string to the system clipboard");
    registerMember<Dom> ("writeFile", &Dom::writeFile, "Writes the string content to the file");
    registerMember<Dom> ("readFile", &Dom::readFile, "Loads string content of the file");
    registerMember<Dom> ("navigate", &Dom::navigate, "Navigates to the page with the given index");
    registerMember<Dom> ("createElement", &Dom::createElement, "Creates an element");
    registerMember<Dom> ("callAction", &Dom::callAction, "Calls the action for the given ID");
    registerMember<Dom> ("bindCallback", &Dom::bindCallback, "Registers an external function");
    registerMember<Dom> ("addEventListener", &Dom::addEventListener, "Adds a event listener to a global event");
    registerMember<Dom> ("removeEventListener", &Dom::removeEventListener, "Removes the event listener.");
    registerMember<Dom> ("clearEventListeners", &Dom::clearEventListeners, "Clears all listeners with the given group ID");
}

// Searches in three steps: the cache, then the first dialog's current page, then, on the message
// thread, the components of the dialogs. An unknown id gives undefined, not an error, so a script
// can test for it.
juce::var Dom::getElementById (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    const auto id = args.arguments[0].toString();

    // Elements found on another page describe what is no longer shown: drop them.
    if (cachePageIndex != state->currentPageIndex)
    {
        // Dropping the cache releases its references. An element that no script variable holds is
        // destroyed here, and if it has unsent changes its destructor refreshes the components.
        elementCache.clearQuick();
        cachePageIndex = state->currentPageIndex;
    }

    // The id is read from the description at each lookup, not remembered from the time of caching.
    // An element cached as "a" and renamed to "b" by a script is found as "b" and no longer as
    // "a". A hit returns the same script object, so changes waiting on it are kept.
    for (const auto& e : elementCache)
        if (auto* element = Element::fromVar (e); element != nullptr && element->description.hasProperty (ids::ID)
                                                  && element->description[ids::ID].toString() == id)
            return e;

    juce::Array<juce::var> results;

    if (auto* dialog = getFirstDialog (*state))
    {
        auto check = [&] (const juce::var& v) {
            if (v.isObject() && v.hasProperty (ids::ID) && v[ids::ID].toString() == id)
                results.add (new Element (*state, v));
        };

        // With a valid page index the page's description tree is searched, not its components, so
        // an element is found even when no component shows it. Without one, for example at index
        // -1, the components of the dialog are walked instead.
        if (juce::isPositiveAndBelow (state->currentPageIndex, dialog->pages.size()))
        {
            // Goes depth first in document order through arrays and "Children" lists. It needs a
            // std::function because a plain lambda cannot call itself by name.
            std::function<void (const juce::var&)> visit = [&] (const juce::var& v) {
                check (v);

                if (auto* list = v.getArray())
                    for (const auto& entry : *list)
                        visit (entry);
                else if (auto* children = v[ids::Children].getArray())
                    for (const auto& child : *children)
                        visit (child);
            };

            visit (dialog->pages[state->currentPageIndex]->data);
        }
        else
        {
            Dialog::PageBase::callRecursive (dialog, [&] (Dialog::PageBase* p) {
                check (p->getDescription());
                return false;
            });
        }
    }

    // The lambda fills a local by reference, which works only while the walk runs inside this
    // call. The thread test ensures that; posted work would run after results is gone.
    if (results.isEmpty() && isOnMessageThread())
        forEachElementComponent (juce::var(), id, [&] (Dialog::PageBase* p) { results.add (new Element (*state, p->getDescription())); });

    if (results.isEmpty())
        return juce::var::undefined();

    // With duplicate ids several Elements were made, but the first alone is kept and returned; the
    // others go with the local array.
    elementCache.add (results.getFirst());
    return results.getFirst();
}

// Walks the components of the first dialog and compares the type text exactly. The array holds the
// description objects themselves, not Elements as getElementById returns, so entries lack the
// Element methods. No match gives an empty array.
juce::var Dom::getElementByTagName (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    const auto type = args.arguments[0].toString();
    juce::Array<juce::var> result;

    if (auto* dialog = getFirstDialog (*state))
        Dialog::PageBase::callRecursive (dialog, [&] (Dialog::PageBase* p) {
            if (p->getDescription()[ids::Type].toString() == type)
                result.add (p->getDescription());
            return false;
        });

    return result;
}

// Reads the first dialog alone, whereas setStyleData writes to every live dialog. Without a dialog
// the result is void.
juce::var Dom::getStyleData (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 0);

    if (auto* dialog = getFirstDialog (*state))
        return dialog->styleData.toDynamicObject (false);

    return {};
}

juce::var Dom::setStyleData (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    // Filling starts from a default-constructed style, not from the one a dialog uses now. Font
    // names in the script's object are resolved through the State.
    MarkdownStyleData data;
    data.fromDynamicObject (args.arguments[0], [s = state] (const juce::String& name) { return s->loadFont (name); });

    for (auto* link : state->getDialogs())
        if (auto* dialog = dynamic_cast<Dialog*> (link))
            dialog->setStyleData (data);

    return {};
}

juce::var Dom::getClipboardContent (const juce::var::NativeFunctionArgs&)
{
    return outside_data::readClipboardText();
}

// A wrong argument count is ignored here instead of raising a script error.
juce::var Dom::copyToClipboard (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments == 1)
        juce::SystemClipboard::copyTextToClipboard (args.arguments[0].toString());

    return {};
}

// Answers true or false and does not throw for a wrong count, a relative path or a failed write,
// so a script has to look at the result.
juce::var Dom::writeFile (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 2)
        return false;

    // Variables are expanded before the path is tested, because a path that begins with a variable
    // becomes absolute only by the expansion. A relative path is refused: it would depend on the
    // working directory of the process.
    const auto path = Dialog::PageBase::expandVariables (state->globalState, args.arguments[0].toString());

    if (! juce::File::isAbsolutePath (path))
        return false;

    state->logMessage (MessageType::FileOperation, "write " + path + " from JS");
    const juce::File file (path);
    // The missing folders are made, then the text goes through a sibling whose write is checked:
    // JUCE's replaceWithText would put a text cut by a full disk in place of the file and answer true.
    // The script sees false; the log says which file and why.
    const auto text = args.arguments[1].toString();
    auto r = file.getParentDirectory().createDirectory();

    if (r.failed())
        r = juce::Result::fail ("no folder " + file.getParentDirectory().getFullPathName() + " could be made for it: " + r.getErrorMessage());
    else
        r = SiblingFileWriter::replaceText (file, text, "\n");

    if (r.failed())
        state->logMessage (MessageType::FileOperation, "ERROR: " + SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return r.wasOk();
}

// A wrong argument count or a path that is not absolute gives an empty string, which a script
// cannot tell from an empty file. A failed read is reported in the log, not to the script.
juce::var Dom::readFile (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 1)
        return juce::String();

    const auto path = Dialog::PageBase::expandVariables (state->globalState, args.arguments[0].toString());

    if (! juce::File::isAbsolutePath (path))
        return juce::String();

    state->logMessage (MessageType::FileOperation, "load " + path + " into JS");
    juce::String text;

    if (auto r = outside_data::readText (juce::File (path), outside_data::defaultMaxTextBytes, text); r.failed())
        state->logMessage (MessageType::FileOperation, "can't load " + path + ": " + r.getErrorMessage());

    return text;
}

// The index is tested now, the page is changed later. True therefore means that the index was
// accepted, not that the page is shown: a submit can still be refused by the current page.
juce::var Dom::navigate (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments < 1)
        return false;

    const auto& index = args.arguments[0];

    // Only a whole number names a page: 1.5 or a text is refused, not rounded or read as 0.
    if (! (index.isInt() || index.isInt64()))
        return false;

    // Submitting is the default: navigate(3) checks the current page first, navigate(3, false)
    // does not.
    const bool submit = args.numArguments >= 2 ? (bool) args.arguments[1] : true;
    const auto p = (int) index;
    auto* first = getFirstDialog (*state);
    // Without a dialog there are 0 pages, so every index is refused below.
    const int n = first != nullptr ? first->getNumPages() : 0;

    if (! juce::isPositiveAndBelow (p, n))
        return false;

    // Posted even from the message thread, so the page is not replaced while the calling script
    // still runs. The State may be gone by then, hence the weak reference.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<State> (state), p, submit] {
        auto* s = weak.get();

        if (s == nullptr)
            return;

        const int previousIndex = s->currentPageIndex;
        s->currentPageIndex = p;

        for (auto* link : s->getDialogs())
        {
            auto* dialog = dynamic_cast<Dialog*> (link);

            if (dialog == nullptr || getFirstDialog (*s) == nullptr)
                continue;

            if (submit)
            {
                // The forward step checks the page shown; when it refuses, the State keeps the
                // index of that page rather than the one before the target.
                const auto* shown = dialog->getCurrentPage();
                // The forward step moves one page on from the stored index, so the index is put
                // one before the target. From page 0 to page 3 it is set to 2 and the step leads
                // to 3; if the step is refused, it returns to 0. It is set again for each dialog
                // because the step of the one before may have moved it.
                s->currentPageIndex = p - 1;

                // shown is compared as an address and not dereferenced, so it does no harm if the
                // step has deleted that page.
                if (! dialog->navigate (true) && ! s->navigateOnFinish && dialog->getCurrentPage() == shown)
                    s->currentPageIndex = previousIndex;
            }
            else
            {
                dialog->refreshCurrentPage();
            }
        }
    });

    return true;
}

// The argument is a tag name such as "div", not markup. The new description belongs to no page
// until appendChild or replaceChildren adds it to a container.
juce::var Dom::createElement (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    const juce::XmlElement xml (args.arguments[0].toString());
    HtmlParser parser;
    HtmlParser::ParsedMarkup markup;
    juce::var description;
    parser.convert (description, nullptr, markup, xml);
    return new Element (*state, description);
}

juce::var Dom::callAction (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments < 1)
        return {};

    // juce::Identifier must not be built from an empty string, so an empty argument is replaced by
    // a placeholder name.
    const juce::Identifier id (args.arguments[0].toString().isEmpty() ? juce::String ("_") : args.arguments[0].toString());
    bool wrongTrigger = false;

    // Matching components that are not actions are skipped, and an id without a match does
    // nothing.
    forEachElementComponent (juce::var(), id, [&wrongTrigger] (Dialog::PageBase* p) {
        if (auto* a = dynamic_cast<factory::Action*> (p))
        {
            if (a->getTriggerType() == factory::Action::TriggerType::OnCall)
                a->perform();
            else
                wrongTrigger = true;
        }
    });

    // Posted from another thread the failure cannot reach the script; it is only seen here.
    if (wrongTrigger)
        throw juce::String ("Only manual actions can be called");

    return {};
}

// Returns a function for the script to keep and call. Each call first offers the name and
// arguments to the host; the script function passed here is the fallback when the host does not
// take the call.
juce::var Dom::bindCallback (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2);
    const juce::Identifier name (args.arguments[0].toString().isEmpty() ? juce::String ("_") : args.arguments[0].toString());
    const auto function = args.arguments[1];

    // The returned function can outlive the State, so it holds a weak reference and gives
    // undefined once the State is gone.
    juce::var::NativeFunction f = [name, function, weak = juce::WeakReference<State> (state)] (const juce::var::NativeFunctionArgs& a) {
        auto* s = weak.get();

        if (s == nullptr)
            return juce::var::undefined();

        juce::var result;

        if (s->callNativeFunction (name, a, &result))
            return result;

        // Called from a running script it shares that script's deadline: a loop that calls it
        // still ends in time. A failure is logged with the callback's name.
        const auto r = s->runScript ("callback \"" + name.toString() + "\"", [&] (juce::JavascriptEngine& engine) {
            auto outcome = juce::Result::ok();
            result = engine.callFunctionObject (a.thisObject.getDynamicObject(), function,
                                                juce::var::NativeFunctionArgs (a.thisObject, a.arguments, a.numArguments), &outcome);
            return outcome;
        });

        s->logScriptFailure (r);
        return r.wasOk() ? result : juce::var::undefined();
    };

    return juce::var (f);
}

// This and the two methods below test the count and pass the arguments to the State, which keeps
// the global listeners. Listeners of a single element are handled by Element and sit on its
// components.
juce::var Dom::addEventListener (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2);
    state->addEventListener (args.arguments[0].toString(), args.arguments[1]);
    return {};
}

juce::var Dom::removeEventListener (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2);
    state->removeEventListener (args.arguments[0].toString(), args.arguments[1]);
    return {};
}

juce::var Dom::clearEventListeners (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    state->clearEventListeners (args.arguments[0].toString());
    return {};
}

} // namespace quor::multipage
