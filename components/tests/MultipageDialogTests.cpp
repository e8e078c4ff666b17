// The dialog and its elements without real input: construction defaults, navigation, finish and
// cancel, export, the element base (values, classes, help popups, items), containers, labelled
// inputs, the text input, the file selector, the registry and the focus order.
#include <gtest/gtest.h>

#include "components/multipage/MultipageDialog.h"
#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Inputs.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

using namespace quor;
using namespace quor::multipage;

namespace
{
// Builds dialogs from JSON text, drives them by direct calls and simulated clicks, and compares
// what they show, store, log and call back. A DialogFixture ties the parts together: it parses the
// description, makes the State, attaches a DialogLog to it, binds the callbacks and only then
// creates the Dialog, so messages and page loads from its construction are recorded too. Tests
// move with navigate or handleCancel; results that arrive by timer, message or job thread need the
// message loop pumped before they are checked. The table of creators and the last waiting job are
// shared by the whole process, so a test that changes them must put them back.
juce::var descriptionOf (const char* text)
{
    // Text that does not parse gives a void var, so the check below turns a typing mistake in a
    // raw string into a failure that prints the text. It has to be an EXPECT: a fatal assertion
    // returns without a value and cannot be used in a function that returns one.
    auto v = juce::JSON::parse (juce::String::fromUTF8 (text));
    EXPECT_TRUE (v.isObject()) << text;
    return v;
}

// Keeps the State's log as an array of lines in order of arrival, duplicates included, so a test
// can look a line up or count how often it came.
struct DialogLog
{
    explicit DialogLog (State& s)
    {
        // The logger hands the listener back as the first argument, so the lambda captures
        // nothing. Clear messages are left out and do not empty the array either: a test that
        // wants a fresh start clears the lines itself.
        s.eventLogger.addListener (*this, [] (DialogLog& l, MessageType t, juce::String text) {
            if (t != MessageType::Clear)
                l.lines.add (text);
        }, false);
    }
    // Counts whole lines that are equal to the text, not lines that contain it; a line with any
    // extra character is not counted.
    int count (const juce::String& text) const
    {
        int n = 0;
        for (auto& l : lines)
            n += l == text ? 1 : 0;
        return n;
    }
    juce::StringArray lines;
    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogLog)
};

/** A State and a dialog on it, styled and showing its first page. */
struct DialogFixture
{
    // Parses the text and hands over to the constructor below, which can also be called directly
    // with a var, as the tests that assemble long page lists in a loop do.
    explicit DialogFixture (const char* description) : DialogFixture (descriptionOf (description)) {}

    // Members are initialised in the order they are declared, whatever the order written here: the
    // log needs the State and the State needs the description, so these three declarations must
    // keep their order.
    explicit DialogFixture (const juce::var& d) : description (d), state (new State (d)), log (*state)
    {
        // Stores the first argument as JSON text: "true" when the dialog was finished, "false"
        // when it was cancelled. The array therefore tells both how often the dialog ended and in
        // which way.
        state->bindCallback ("onFinish", [this] (const juce::var::NativeFunctionArgs& a) {
            finishes.add (juce::JSON::toString (a.arguments[0]));
            return juce::var();
        });
        // Records the index of the page that was loaded, counted from 0; a dialog without pages
        // reports -1.
        state->bindCallback ("onPageLoad", [this] (const juce::var::NativeFunctionArgs& a) {
            pageLoads.add ((int) a.arguments[0]);
            return juce::var();
        });
        dialog = std::make_unique<Dialog> (description, *state);
        // This counter is separate from the "onFinish" records above: those are filled while
        // navigate or handleCancel still runs, whereas this callback comes later, from the message
        // loop.
        dialog->setFinishCallback ([this] { ++finishCallbacks; });
        dialog->applyStyleSheet();
        dialog->refreshCurrentPage();
    }

    // Resets the dialog by hand because the records and the counter are declared after it: left to
    // the implicit order, they would be destroyed first, while a dialog whose callbacks write into
    // them was still alive.
    ~DialogFixture()
    {
        // The State outlives the fixture's records: its callbacks go first.
        dialog.reset();
        state->bindCallback ("onFinish", {});
        state->bindCallback ("onPageLoad", {});
    }

    // Gives the first element that has both the type and the ID, or nullptr. Returning true from
    // the lambda ends the walk. Where several elements share an ID, as radio buttons do, this
    // reaches only one of them, so such a test has to walk the tree itself.
    template <typename T>
    T* find (const juce::String& id)
    {
        T* result = nullptr;
        Dialog::PageBase::callRecursive (dialog.get(), [&] (Dialog::PageBase* p) {
            // The cast also accepts derived types, so asking for PageBase finds an element by its
            // ID alone.
            if (auto* t = dynamic_cast<T*> (p); t != nullptr && p->getElementId().toString() == id)
                result = t;
            return result != nullptr;
        });
        return result;
    }

    // A key that is not there reads as a void var, which converts to 0 and to an empty string.
    // Tests that must tell a missing value from an empty one ask hasProperty instead.
    juce::var global (const char* id) const { return state->globalState[id]; }

    juce::var description;
    State::Ptr state;
    DialogLog log;
    std::unique_ptr<Dialog> dialog;
    juce::StringArray finishes;
    juce::Array<int> pageLoads;
    int finishCallbacks = 0;
};
} // namespace

// Without a "Children" key the dialog gets one List page of its own. That differs from an empty
// "Children" array, which gives a dialog with no page at all.
TEST (MultipageDialog, EmptyDescriptionGivesTheDefaults)
{
    DialogFixture f ("{}");
    auto& d = *f.dialog;
    EXPECT_EQ (d.getWidth(), 800);
    EXPECT_EQ (d.getHeight(), 600);
    EXPECT_EQ (d.layoutSettings.styleSheetName, "Dark");
    EXPECT_EQ (d.getNumPages(), 1);
    ASSERT_NE (dynamic_cast<factory::List*> (d.getCurrentPage()), nullptr);
    EXPECT_EQ (d.properties["Header"].toString(), "Header");
    EXPECT_EQ (d.properties["Subtitle"].toString(), "Subtitle");
    EXPECT_EQ (d.properties["BinaryName"].toString(), "My Binary");
    EXPECT_TRUE (d.footer.visibilityOverrides[&d.prevButton].forceHidden);
    EXPECT_EQ (d.nextButton.getButtonText(), "Finish");
    EXPECT_EQ (d.styleData.bgColour, juce::Colour (0xff333333));

    // The two sections treat missing keys differently. A "Properties" object that is present, even
    // an empty one, replaces the defaults as a whole, so there is no "Header". "LayoutData" is
    // filled up key by key: the width is the given 500 and the height stays 600.
    DialogFixture partial (R"({"Properties": {}, "LayoutData": {"DialogWidth": 500}})");
    EXPECT_FALSE (partial.dialog->properties.hasProperty ("Header"));
    EXPECT_EQ (partial.dialog->getWidth(), 500);
    EXPECT_EQ (partial.dialog->getHeight(), 600);
    EXPECT_EQ (partial.dialog->layoutSettings.styleSheetName, "Dark");
}

TEST (MultipageDialog, NavigationCountsStepsAndFinishesOnce)
{
    DialogFixture f (R"({"Children": [{"Type": "List"}, {"Type": "List"}]})");
    auto& d = *f.dialog;
    // The text counts from 1 while the page index counts from 0, so index 0 of two pages reads
    // "Step 1 / 2" with progress 0.0, and index 1 reads "Step 2 / 2" with progress 1.0.
    EXPECT_EQ (d.getProgressText(), "Step 1 / 2");
    EXPECT_EQ (d.totalProgress, 0.0);
    EXPECT_EQ (d.nextButton.getButtonText(), "Next");
    EXPECT_FALSE (d.prevButton.isEnabled());
    EXPECT_TRUE (f.log.lines.contains ("Goto page 1"));

    EXPECT_TRUE (d.navigate (true));
    EXPECT_EQ (d.getProgressText(), "Step 2 / 2");
    EXPECT_EQ (d.totalProgress, 1.0);
    EXPECT_EQ (d.nextButton.getButtonText(), "Finish");
    EXPECT_TRUE (d.prevButton.isEnabled());

    // Taken before the step that finishes, so the measured time covers the whole delay up to the
    // finish callback.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (d.navigate (true));
    EXPECT_EQ (f.finishes, juce::StringArray ("true"));
    // No message has been pumped yet, so the callback cannot have run although "onFinish" already
    // has. A finish callback called from inside navigate would fail here.
    EXPECT_EQ (f.finishCallbacks, 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return f.finishCallbacks > 0; }, 5000));
    // Both values are unsigned 32-bit milliseconds, so the difference stays right even if the
    // counter wraps round in between.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 590u);
    EXPECT_EQ (f.finishCallbacks, 1);
    // Finishing does not move the index past the last page.
    EXPECT_EQ (f.state->currentPageIndex, 1);

    // Back on page 0 stays there.
    d.navigate (false);
    // The first step went from page 1 to page 0 and this one finds no page before it. Both come
    // after the finish callback has run; a step back made between "Finish" and that callback is
    // refused, as the test of ended dialogs below expects.
    d.navigate (false);
    EXPECT_EQ (f.state->currentPageIndex, 0);
    EXPECT_EQ (f.pageLoads.getLast(), 0);
}

// The finish callback is called later (after "Finish", after a cancel): when the dialog is
// deleted before, the call is dropped. A copy of the callback used to run anyway and wrote into
// its host after the host was gone (a later test's stack: the one-process suite crashed).
TEST (MultipageDialog, AFinishCallbackScheduledBeforeTheDialogIsDeletedIsDropped)
{
    // Three ways to get a finish callback scheduled: Next on the last page, Next in a dialog
    // without pages, and Cancel with no popup to confirm it.
    const struct { const char* description; bool cancel; } cases[] = {
        { R"({"Children": [{"Type": "List"}]})", false },
        { R"({"Children": []})", false },
        { R"({"LayoutData": {"ConfirmClose": false}, "Children": [{"Type": "List"}]})", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The callback owns a share of the counter, so a call that came after the dialog's end
        // would still write to live memory and show up as a wrong count instead of damaging the
        // stack.
        auto calls = std::make_shared<int> (0);
        State::Ptr state (new State (descriptionOf (c.description)));
        auto dialog = std::make_unique<Dialog> (descriptionOf (c.description), *state);
        dialog->setFinishCallback ([calls] { ++*calls; });
        // Well below the 150 ms of the timer started further down, so a finish call that was not
        // dropped would be due before the count is checked.
        dialog->finishDelayMilliseconds = 50;
        dialog->refreshCurrentPage();

        if (c.cancel)
            dialog->handleCancel();
        else
            EXPECT_TRUE (dialog->navigate (true));

        // Nothing is pumped between the step above and this line, so the dialog goes while its
        // finish call is still waiting.
        dialog.reset();

        // Anything scheduled before, by delay or message, has run once these two have.
        auto later = std::make_shared<bool> (false), posted = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (150, [later] { *later = true; });
        juce::MessageManager::callAsync ([posted] { *posted = true; });
        ASSERT_TRUE (test::pumpUntil ([&] { return *later && *posted; }));
        EXPECT_EQ (*calls, 0);
    }

    // While the dialog lives, the callback is called once.
    auto calls = std::make_shared<int> (0);
    // The counterpart of the cases above: with the same 50 ms delay and a living dialog the call
    // does arrive, which shows that the zeros come from the deletion and not from a callback that
    // never works.
    DialogFixture f (R"({"Children": [{"Type": "List"}]})");
    f.dialog->setFinishCallback ([calls] { ++*calls; });
    f.dialog->finishDelayMilliseconds = 50;
    EXPECT_TRUE (f.dialog->navigate (true));
    ASSERT_TRUE (test::pumpUntil ([&] { return *calls == 1; }));
}

TEST (MultipageDialog, NoPagesShowNothingAndNextFinishesAtOnce)
{
    DialogFixture f (R"({"Children": []})");
    auto& d = *f.dialog;
    EXPECT_EQ (d.getCurrentPage(), nullptr);
    EXPECT_EQ (d.getProgressText(), "Step 0 / 0");
    // The log line counts from 1, as "Goto page 1" does for index 0; the index -1 of a dialog
    // without pages therefore reads as page 0.
    EXPECT_TRUE (f.log.lines.contains ("Goto page 0"));
    EXPECT_EQ (f.pageLoads.getLast(), -1);
    EXPECT_EQ (d.nextButton.getButtonText(), "Finish");
    EXPECT_FALSE (d.prevButton.isEnabled());
    EXPECT_TRUE (d.navigate (true));
    EXPECT_EQ (f.finishes, juce::StringArray ("true"));

    // A refused description builds nothing and says why.
    juce::String many ("{\"Children\": [");
    // Puts a comma before each entry but the first. The 10000 pages are well over the 4096 that
    // the error message names.
    for (int i = 0; i < 10000; ++i)
        many << (i > 0 ? "," : "") << "{\"Type\": \"List\"}";
    DialogFixture refused (juce::JSON::parse (many + "]}"));
    // The description is refused as a whole: there are no pages, not the first 4096 of them.
    EXPECT_EQ (refused.dialog->getNumPages(), 0);
    EXPECT_TRUE (refused.dialog->descriptionError.contains ("more than 4096"));
}

// Every way a dialog is told to go on or to stop, after "Finish" or "Cancel" ended it on the
// page still shown: the Next button again, Cancel, Back, the end of a job a forward step waited
// for, and the popup that confirms Cancel. Each ended the dialog a second time ("onFinish" twice,
// the finish callback twice) or moved it while its window was going. A jump to another page (a
// script's navigate, restart) shows that page and the dialog can finish again.
TEST (MultipageDialog, AnEndedDialogEndsOnceWhateverAsksItToGoOn)
{
    // With "ConfirmClose" off, Cancel ends the dialog at once; the second description leaves it at
    // its default, so Cancel opens a popup first.
    const char* const twoPages = R"({"LayoutData": {"ConfirmClose": false}, "Children": [{"Type": "List"}, {"Type": "List"}]})";
    const char* const asking = R"({"Children": [{"Type": "List"}, {"Type": "List"}]})";

    // How the dialog is ended first; the next enum is what is asked of it afterwards, before the
    // pending finish callback has run.
    enum class End { finish, cancel, confirmedCancel };
    enum class Then { next, back, cancel, jobsDone, confirmedCancel, jumpToFirst, restart };

    const struct
    {
        const char* description;
        End end;
        Then then;
        // The expected "onFinish" arguments in order. The size of this array also serves as the
        // expected number of finish callbacks, so { "true", "true" } means the dialog may end
        // twice, as it may after a jump to another page.
        juce::StringArray finishes;
        int pageIndex;
    } cases[] = {
        { twoPages, End::finish, Then::next, { "true" }, 1 },
        { twoPages, End::finish, Then::back, { "true" }, 1 },
        { twoPages, End::finish, Then::cancel, { "true" }, 1 },
        { twoPages, End::finish, Then::jobsDone, { "true" }, 1 },
        { twoPages, End::cancel, Then::next, { "false" }, 1 },
        { twoPages, End::cancel, Then::cancel, { "false" }, 1 },
        { asking, End::confirmedCancel, Then::confirmedCancel, { "false" }, 1 },
        { asking, End::finish, Then::confirmedCancel, { "true" }, 1 },
        { twoPages, End::finish, Then::jumpToFirst, { "true", "true" }, 1 },
        { twoPages, End::finish, Then::restart, { "true" }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.description) + " " + juce::String ((int) c.end) + " then " + juce::String ((int) c.then));
        DialogFixture f (c.description);
        auto& d = *f.dialog;
        f.dialog->finishDelayMilliseconds = 20;
        // Goes to the second page first, so that Next would finish, Back would have a page to go
        // to, and a refused step can be told from one that had nowhere to go.
        ASSERT_TRUE (d.navigate (true));
        ASSERT_EQ (f.state->currentPageIndex, 1);

        // Cancel, and "OK" on the popup that asks (when one is shown by this Cancel).
        const auto confirm = [&d] {
            // A popup from an earlier Cancel may still be open. Remembering it lets the lambda
            // tell a popup opened by this Cancel from the old one, and it confirms only a new one.
            auto* before = d.getCurrentModalPopup();
            d.handleCancel();
            auto* popup = d.getCurrentModalPopup();

            // False means that this Cancel asked nothing: either no popup is open or it is the
            // same one as before.
            if (popup == nullptr || popup == before)
                return false;

            popup->confirm();
            return true;
        };

        if (c.end == End::finish)
            ASSERT_TRUE (d.navigate (true));
        else if (c.end == End::cancel)
            d.handleCancel();
        else
            ASSERT_TRUE (confirm());

        // Follows the end directly, with no pumping in between, so the request meets a dialog that
        // has ended but whose finish callback is still to come.
        switch (c.then)
        {
            case Then::next: EXPECT_FALSE (d.navigate (true)); break;
            case Then::back: EXPECT_FALSE (d.navigate (false)); break;
            case Then::cancel: d.handleCancel(); break;
            // Plays the end of a job that a forward step had waited for; the dialog must not take
            // it as a reason to step or to finish again.
            case Then::jobsDone: d.jobsFinished (true); break;
            case Then::confirmedCancel: EXPECT_FALSE (confirm()); break;
            case Then::jumpToFirst:
                // The index no longer names the page the dialog ended on, so it goes on again: the
                // first step leads from 0 to 1, the second finishes a second time. That leaves two
                // "true" records and the index 1.
                f.state->currentPageIndex = 0;
                EXPECT_TRUE (d.navigate (true));
                EXPECT_TRUE (d.navigate (true));
                break;
            // Goes back to index 0 without finishing again, so the one record of the first end
            // stays the only one.
            case Then::restart: EXPECT_TRUE (d.restart()); break;
        }

        const auto ended = c.finishes.size();
        // Waits for at least the expected number: a surplus call then does not turn into a timeout
        // here but is caught by the exact comparison below.
        ASSERT_TRUE (test::pumpUntil ([&] { return f.finishCallbacks >= ended; }));
        // Held by a shared pointer because the timer may fire after a failed assertion has already
        // left this scope. The 100 ms are five times the finish delay, which gives a surplus
        // callback time to arrive.
        auto later = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (100, [later] { *later = true; });
        ASSERT_TRUE (test::pumpUntil ([&] { return *later; }));

        EXPECT_EQ (f.finishes, c.finishes);
        EXPECT_EQ (f.finishCallbacks, ended);
        EXPECT_EQ (f.state->currentPageIndex, c.pageIndex);
    }
}

// The footer's buttons say what they do at every page a dialog is shown on, however it came
// there (the first page shown, a step, a script's or an action's jump that sets the index, one
// past the end): "Finish" where Next ends the dialog, "Previous" enabled only where a page lies
// before. A dialog without pages said "Next" and had "Previous" enabled.
TEST (MultipageDialog, TheFooterSaysWhatNextAndPreviousDoOnEveryPage)
{
    // Indices outside the page list are part of the table. One past the end counts like the last
    // page: index 1 of one page has no previous page, just as index 0 has none, and index 7 of
    // three pages has one, just as index 2 has.
    const struct
    {
        int numPages;
        int index;
        const char* next;
        bool previous;
    } cases[] = {
        { 0, 0, "Finish", false }, { 0, -1, "Finish", false }, { 0, 3, "Finish", false },
        { 1, 0, "Finish", false }, { 1, 1, "Finish", false },
        { 3, 0, "Next", false },   { 3, 1, "Next", true },     { 3, 2, "Finish", true }, { 3, 7, "Finish", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numPages) + " pages, index " + juce::String (c.index));
        juce::String description ("{\"Children\": [");

        for (int i = 0; i < c.numPages; ++i)
            description << (i > 0 ? "," : "") << "{\"Type\": \"List\"}";

        DialogFixture f (juce::JSON::parse (description + "]}"));
        auto& d = *f.dialog;
        // Sets the index without navigate, as a script's jump does, so the labels must come from
        // the refresh and not from the step logic.
        f.state->currentPageIndex = c.index;
        d.refreshCurrentPage();
        EXPECT_EQ (d.nextButton.getButtonText(), juce::String (c.next));
        EXPECT_EQ (d.prevButton.isEnabled(), c.previous);

        // What the label says is what the button does.
        const auto finishesBefore = f.finishes.size();
        d.nextButton.triggerClick();
        // The click is posted as a message, so nothing has happened yet. The wait accepts either
        // result, a finish or a changed index, and the line below checks that it was the one the
        // label promised.
        ASSERT_TRUE (test::pumpUntil ([&] { return f.finishes.size() > finishesBefore || f.state->currentPageIndex != c.index; }));
        EXPECT_EQ (f.finishes.size() > finishesBefore, juce::String (c.next) == "Finish");
    }
}

TEST (MultipageDialog, CancelAsksFirstUnlessConfirmCloseIsOff)
{
    DialogFixture direct (R"({"LayoutData": {"ConfirmClose": false}})");
    direct.dialog->handleCancel();
    // "onFinish" is called inside handleCancel; only the finish callback needs the message loop.
    EXPECT_EQ (direct.finishes, juce::StringArray ("false"));
    ASSERT_TRUE (test::pumpUntil ([&] { return direct.finishCallbacks == 1; }));

    DialogFixture asking ("{}");
    asking.dialog->handleCancel();
    EXPECT_TRUE (asking.finishes.isEmpty());
    auto* popup = asking.dialog->getCurrentModalPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_NE (popup->content, nullptr);
    auto* text = dynamic_cast<factory::MarkdownText*> (Dialog::PageBase::callRecursive (popup->content.get(), [] (Dialog::PageBase* p) {
        return dynamic_cast<factory::MarkdownText*> (p) != nullptr;
    }) ? popup->content->getChildComponent (0) : nullptr);
    juce::ignoreUnused (text);
    bool foundText = false;
    // The text lies somewhere below the popup's content, so the tree is searched until an element
    // with exactly this question is found; returning true stops the walk there.
    Dialog::PageBase::callRecursive (popup->content.get(), [&] (Dialog::PageBase* p) {
        if (auto* m = dynamic_cast<factory::MarkdownText*> (p))
            foundText = m->getDescription()["Text"].toString() == "Do you want to close this popup?";
        return foundText;
    });
    EXPECT_TRUE (foundText);

    popup->cancelButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! popup->isVisible(); }));
    // Dismissing the popup leaves the dialog running and unfinished, which is why the next
    // handleCancel can ask again.
    EXPECT_TRUE (asking.finishes.isEmpty());

    asking.dialog->handleCancel();
    asking.dialog->getCurrentModalPopup()->confirm();
    // Exactly one record after two rounds: the dismissed popup added nothing and the confirmed one
    // added "false".
    EXPECT_EQ (asking.finishes, juce::StringArray ("false"));
    ASSERT_TRUE (test::pumpUntil ([&] { return asking.finishCallbacks == 1; }));
}

// "onValue" is planted at three depths, in the global state, in the page and in an input, so that
// removing it only at the top level would not be enough.
TEST (MultipageDialog, ExportIsACopyInKeyOrderWithoutOnValue)
{
    DialogFixture f (R"({"Properties": {"Header": "H"}, "GlobalState": {"x": 1, "onValue": 3},
                   "Children": [{"Type": "List", "onValue": "f", "Children": [{"Type": "TextInput", "ID": "name", "onValue": 2}]}]})");
    const auto e = f.dialog->exportAsJSON();
    const auto& props = e.getDynamicObject()->getProperties();
    juce::StringArray keys;
    for (auto& p : props)
        keys.add (p.name.toString());
    // The order of the keys is part of the format being checked, not just their presence; a
    // section added to the export or moved within it changes this string.
    EXPECT_EQ (keys.joinIntoString (","), "StyleData,Properties,LayoutData,GlobalState,Children,Assets");
    EXPECT_FALSE (juce::JSON::toString (e).contains ("onValue"));
    // The dialog's own description and the State still have the key, so the export must strip a
    // deep copy. Stripping shared objects would take the handlers away from the running dialog.
    EXPECT_TRUE (f.description["Children"][0].hasProperty ("onValue"));
    EXPECT_TRUE (f.state->globalState.hasProperty ("onValue"));
    // The description names no "LayoutData", so the export also writes out values that came from
    // the defaults.
    EXPECT_EQ (e["LayoutData"]["DialogWidth"].toString(), "800");
    EXPECT_EQ (e["Properties"]["Header"].toString(), "H");

    // Entries are trimmed and empty ones kept: "a, b,,c " gives four entries, the third of them
    // empty.
    const auto list = Dialog::parseCommaList ("a, b,,c ");
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[0].toString(), "a");
    EXPECT_EQ (list[1].toString(), "b");
    EXPECT_EQ (list[2].toString(), "");
    EXPECT_EQ (list[3].toString(), "c");
}

TEST (MultipageElements, ValuesClassesCodeAndItems)
{
    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [
        {"Type": "TextInput", "Text": "Anonymous"},
        {"Type": "TextInput", "ID": "name", "Text": "Name", "Class": "a  .b", "Code": "{BIND::typed"},
        {"Type": "Choice", "ID": "fruit", "Items": "\"Apple\"\n  \n 'apricot' \r\nBanana"},
        {"Type": "Choice", "ID": "list", "Items": ["'x'", "", " y "]}]}]})");

    // This input has no ID, so it is fetched by its position in the page.
    auto* anonymous = dynamic_cast<factory::TextInput*> (f.dialog->getCurrentPage()->getChildComponent (0));
    ASSERT_NE (anonymous, nullptr);
    EXPECT_EQ (anonymous->selector.toString(), "div");
    const auto before = f.state->globalState.getDynamicObject()->getProperties().size();
    // The false suppresses the editor's own change message, so the listener method is called by
    // hand on the next line.
    anonymous->getTextEditor().setText ("typed", false);
    anonymous->textEditorTextChanged (anonymous->getTextEditor());
    EXPECT_EQ (anonymous->checkState ({}).wasOk(), true);
    // An element without an ID has no key to store under: neither typing nor the page check may
    // add a property to the global state.
    EXPECT_EQ (f.state->globalState.getDynamicObject()->getProperties().size(), before);

    auto* name = f.find<factory::TextInput> ("name");
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->selector.toString(), "#name");
    // The class list is split at spaces, the double space yields no empty class, and a leading dot
    // is optional: "a  .b" gives ".a" and ".b".
    const auto classes = simple_css::FlexboxComponent::Helpers::getClassSelectorFromComponent (name);
    ASSERT_EQ (classes.size(), 2u);
    EXPECT_EQ (classes[0].toString(), ".a");
    EXPECT_EQ (classes[1].toString(), ".b");

    // The same value twice: one log line, one undo step; void removes the value.
    f.dialog->undoManager.clearUndoHistory();
    f.log.lines.clear();
    name->storeValue ("Ann");
    // Without a new transaction, a second undo action would join the first and stay hidden. The
    // sum below relies on this: if storing "Ann" again records nothing, it is 0 actions plus 1 for
    // the step that can be undone; if it recorded an action, it would be 2.
    f.dialog->undoManager.beginNewTransaction();
    name->storeValue ("Ann");
    EXPECT_EQ (f.log.count ("state.name = \"Ann\""), 1);
    EXPECT_EQ (f.dialog->undoManager.getNumActionsInCurrentTransaction() + (f.dialog->undoManager.canUndo() ? 1 : 0), 1);
    name->storeValue (juce::var());
    // Asks for the key itself, because reading a removed value and reading a void one give the
    // same result.
    EXPECT_FALSE (f.state->globalState.hasProperty ("name"));
    f.dialog->undoManager.undo();
    EXPECT_EQ (f.global ("name").toString(), "Ann");

    // A "{BIND::" without "}" calls the rest of the text with the id and the value.
    juce::StringArray bound;
    // The name is the rest of the "Code" text after "{BIND::"; the callback gets the element's ID
    // first and its value second.
    f.state->bindCallback ("typed", [&] (const juce::var::NativeFunctionArgs& a) {
        bound.add (a.arguments[0].toString() + "=" + a.arguments[1].toString());
        return juce::var();
    });
    name->fireValueEvent ("submit");
    EXPECT_EQ (bound, juce::StringArray ("name=Ann"));

    // Text is split into lines, each trimmed and freed of its quotes, and blank lines are dropped;
    // a Windows line end leaves no trace. An array gets the same treatment entry by entry, so
    // "'x'", "" and " y " become x and y.
    EXPECT_EQ (f.find<factory::Choice> ("fruit")->getItemList(), juce::StringArray ({ "Apple", "apricot", "Banana" }));
    EXPECT_EQ (f.find<factory::Choice> ("list")->getItemList(), juce::StringArray ({ "x", "y" }));
}

TEST (MultipageElements, HelpPopupsToggleCloseEachOtherAndStayInside)
{
    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [
        {"Type": "TextInput", "ID": "a", "Text": "A", "Help": "First help"},
        {"Type": "TextInput", "ID": "b", "Text": "B", "Help": "Second help", "Style": "width: 50px; margin-left: 700px;"}]}]})");
    f.dialog->setBounds (0, 0, 800, 600);
    auto* a = f.find<Dialog::PageBase> ("a");
    auto* b = f.find<Dialog::PageBase> ("b");
    ASSERT_TRUE (a != nullptr && b != nullptr);

    a->toggleHelpPopup ("First help");
    ASSERT_NE (a->getOpenPopup(), nullptr);
    EXPECT_GE (a->getOpenPopup()->getWidth(), 500);
    b->toggleHelpPopup ("Second help");
    EXPECT_EQ (a->getOpenPopup(), nullptr);
    ASSERT_NE (b->getOpenPopup(), nullptr);
    // Element b starts far to the right, at a margin of 700. A popup 500 wide opened there would
    // reach 1200 and leave the 800 wide dialog, so it has to be pushed back, yet not past the left
    // edge.
    EXPECT_LE (b->getOpenPopup()->getRight(), f.dialog->getWidth());
    EXPECT_GE (b->getOpenPopup()->getX(), 0);
    // The same call that opened the popup closes it when it is open; opening another element's
    // popup closes it as well, as seen with a above.
    b->toggleHelpPopup ("Second help");
    EXPECT_EQ (b->getOpenPopup(), nullptr);
}

TEST (MultipageContainers, ChildStateBranchesAndVisibility)
{
    DialogFixture f (R"({"GlobalState": {"mode": 2, "kept": "stored"},
        "Children": [{"Type": "List", "Children": [
            {"Type": "List", "ID": "sub", "UseChildState": true, "Children": [{"Type": "TextInput", "ID": "inner", "Value": "v"}]},
            {"Type": "TextInput", "ID": "kept", "Value": "ignored"},
            {"Type": "Branch", "ID": "mode", "Children": [{"Type": "TextInput", "ID": "b0"}, {"Type": "TextInput", "ID": "b1"}]},
            {"Type": "Column", "ID": "col", "Children": [
                {"Type": "Spacer", "ID": "shown"}, {"Type": "Spacer", "ID": "hidden", "Visibility": "Hidden"},
                {"Type": "Spacer", "ID": "kept-place", "Visibility": "Placeholder"}, {"Type": "Spacer", "ID": "dflt", "Visibility": "Default"}]},
            {"Type": "Placeholder", "ContentType": "Chart"}]}]})");

    // "UseChildState" gives the list an object of its own under its ID: the value of "inner" lies
    // in "sub" and is not found at the top level.
    EXPECT_EQ (f.global ("sub")["inner"].toString(), "v");
    EXPECT_FALSE (f.state->globalState.hasProperty ("inner"));
    // A value already in the global state wins over the element's "Value".
    EXPECT_EQ (f.global ("kept").toString(), "stored");

    auto* branch = f.find<factory::Branch> ("mode");
    ASSERT_NE (branch, nullptr);
    // The branch shows the child whose index is stored under its own ID. Here that is 2 with only
    // the children 0 and 1, so nothing is built and the page check fails; -1 is treated the same
    // way, and 1 builds "b1" alone.
    EXPECT_TRUE (branch->childElements.isEmpty());
    EXPECT_EQ (branch->checkState ({}).getErrorMessage(), "No branch selected");
    // Writes straight into the state object, which does not rebuild the branch; the refreshContent
    // after it does.
    f.state->globalState.getDynamicObject()->setProperty ("mode", -1);
    branch->refreshContent();
    EXPECT_TRUE (branch->childElements.isEmpty());
    f.state->globalState.getDynamicObject()->setProperty ("mode", 1);
    branch->refreshContent();
    ASSERT_EQ (branch->childElements.size(), 1);
    EXPECT_EQ (branch->childElements[0]->getElementId().toString(), "b1");

    auto* col = f.find<factory::Column> ("col");
    ASSERT_NE (col, nullptr);
    // Copies the column's layout record for one child. "Hidden" and "Placeholder" both force the
    // child to be hidden and differ only in forceInclude. Leaving "Visibility" out is not the same
    // as "Default": the first forces the child visible, the second does not.
    auto record = [&] (const char* id) { return col->visibilityOverrides[f.find<Dialog::PageBase> (id)]; };
    EXPECT_TRUE (record ("shown").forceVisible);
    EXPECT_TRUE (record ("hidden").forceHidden);
    EXPECT_FALSE (record ("hidden").forceInclude);
    EXPECT_TRUE (record ("kept-place").forceHidden);
    EXPECT_TRUE (record ("kept-place").forceInclude);
    EXPECT_FALSE (record ("dflt").forceVisible);

    // A placeholder without a registered content shows the dummy content and passes.
    bool sawPlaceholder = false;
    // The placeholder has no ID, so the walk looks at the type. It returns false throughout in
    // order not to stop early.
    Dialog::PageBase::callRecursive (f.dialog.get(), [&] (Dialog::PageBase* p) {
        if (auto* ph = dynamic_cast<factory::Placeholder*> (p))
        {
            sawPlaceholder = dynamic_cast<factory::DummyContent*> (ph->content.get()) != nullptr
                             && dynamic_cast<factory::DummyContent*> (ph->content.get())->contentType == "Chart"
                             && ph->checkState ({}).wasOk();
        }
        return false;
    });
    EXPECT_TRUE (sawPlaceholder);
}

TEST (MultipageContainers, FoldingKeepsTheFoldBarAlsoWithHelp)
{
    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [
        {"Type": "List", "ID": "fold", "Foldable": true, "Text": "More", "Help": "Helps", "Children": [
            {"Type": "TextInput", "ID": "x", "Text": "X"}, {"Type": "TextInput", "ID": "y", "Text": "Y"}]}]}]})");
    auto* list = f.find<factory::List> ("fold");
    ASSERT_NE (list, nullptr);
    ASSERT_NE (list->foldBar, nullptr);
    // Gives the list a known size first, so that there is an unfolded height to compare with.
    list->setSize (700, 300);
    list->resized();
    const auto unfolded = list->getHeight();
    list->foldBar->triggerClick();
    // The click arrives as a message, so the fold bar changes only while the loop is pumped.
    test::pumpUntil ([&] { return list->foldBar->getToggleState(); });
    // Folding hides the children by the same overrides that could hide the bar. If the bar were
    // hidden with them, the user could not unfold the list again.
    EXPECT_FALSE (list->visibilityOverrides[list->foldBar.get()].forceHidden);
    EXPECT_TRUE (list->visibilityOverrides[f.find<Dialog::PageBase> ("x")].forceHidden);
    EXPECT_TRUE (list->foldBar->isVisible());
    EXPECT_LE (list->getHeight(), unfolded);
}

TEST (MultipageInputs, RadioGroupsChoicesInitValuesAndColours)
{
    DialogFixture f (R"({"GlobalState": {"mode": 1, "seven": 7, "stored": 3},
        "Children": [{"Type": "List", "Children": [
            {"Type": "Button", "ID": "mode", "Text": "First"}, {"Type": "Button", "ID": "mode", "Text": "Second"},
            {"Type": "Button", "ID": "seven"}, {"Type": "Button", "ID": "seven"},
            {"Type": "Button", "ID": "tick", "Required": true, "Text": "Agree"},
            {"Type": "Choice", "ID": "byId", "ValueMode": "ID", "Items": ["a", "b"]},
            {"Type": "Choice", "ID": "byIndex", "ValueMode": "Index", "Items": ["a", "b"]},
            {"Type": "Choice", "ID": "byText", "Items": ["a", "b"]},
            {"Type": "TextInput", "ID": "init", "UseInitValue": true, "InitValue": 5},
            {"Type": "TextInput", "ID": "stored", "UseInitValue": true, "InitValue": 5},
            {"Type": "TextInput", "ID": "both", "UseInitValue": true, "InitValue": 5, "Value": 9},
            {"Type": "ColourChooser", "ID": "colour"}]}]})");

    // Buttons that share an ID form a radio group whose stored value is the index of the ticked
    // one. All of them are needed here, so they are collected by a full walk in page order. With
    // "mode" at 1 the second is ticked; with "seven" at 7 no button has that index and none is
    // ticked.
    juce::Array<factory::Button*> mode, seven;
    Dialog::PageBase::callRecursive (f.dialog.get(), [&] (Dialog::PageBase* p) {
        if (auto* b = dynamic_cast<factory::Button*> (p))
        {
            if (p->getElementId().toString() == "mode")
                mode.add (b);
            if (p->getElementId().toString() == "seven")
                seven.add (b);
        }
        return false;
    });
    ASSERT_EQ (mode.size(), 2);
    EXPECT_FALSE (mode[0]->getButton().getToggleState());
    EXPECT_TRUE (mode[1]->getButton().getToggleState());
    mode[0]->getButton().triggerClick();
    test::pumpUntil ([&] { return (int) f.global ("mode") == 0; });
    EXPECT_EQ ((int) f.global ("mode"), 0);
    EXPECT_TRUE (mode[0]->getButton().getToggleState());
    EXPECT_FALSE (mode[1]->getButton().getToggleState());
    EXPECT_FALSE (seven[0]->getButton().getToggleState() || seven[1]->getButton().getToggleState());

    auto* tick = f.find<factory::Button> ("tick");
    EXPECT_EQ (tick->checkState ({}).getErrorMessage(), "You need to tick this button");

    // Item IDs of a combo box start at 1, so 2 means the second item. The synchronous notification
    // makes the element store its value before the call returns, with no pumping needed.
    auto select = [&] (const char* id, int itemId) {
        auto* c = f.find<factory::Choice> (id);
        c->getComboBox().setSelectedId (itemId, juce::sendNotificationSync);
    };
    select ("byId", 2);
    select ("byIndex", 2);
    select ("byText", 2);
    // The same second item is stored in three forms: its ID 2, its index 1, or by default its text
    // "b".
    EXPECT_EQ ((int) f.global ("byId"), 2);
    EXPECT_EQ ((int) f.global ("byIndex"), 1);
    EXPECT_EQ (f.global ("byText").toString(), "b");

    // "InitValue" is the weakest source: it is used only where nothing else gives a value. The
    // stored 3 beats the 5 in "stored", and the "Value" of 9 beats the 5 in "both".
    EXPECT_EQ ((int) f.global ("init"), 5);
    EXPECT_EQ ((int) f.global ("stored"), 3);
    EXPECT_EQ ((int) f.global ("both"), 9);

    EXPECT_EQ ((juce::int64) f.global ("colour"), 0);
    auto* colour = f.find<factory::ColourChooser> ("colour");
    colour->getSelector().setCurrentColour (juce::Colours::white);
    // Opaque white has all 32 bits set, which is 4294967295 and does not fit a signed 32-bit int,
    // so it is read as 64 bits. The selector announces its change by message, hence the wait.
    ASSERT_TRUE (test::pumpUntil ([&] { return (juce::int64) f.global ("colour") == 4294967295LL; }));
}

TEST (MultipageInputs, TextInputsArraysRequiredLabelsAndHeights)
{
    DialogFixture f (R"({"GlobalState": {"shown": ["x", "y"]},
        "Children": [{"Type": "List", "Children": [
            {"Type": "TextInput", "ID": "list", "ParseArray": true},
            {"Type": "TextInput", "ID": "shown", "ParseArray": true},
            {"Type": "TextInput", "ID": "name", "Text": "Name", "Required": true},
            {"Type": "TextInput", "ID": "notes", "Multiline": true, "Height": 50},
            {"Type": "CodeEditor", "ID": "code", "Value": "let x = 1;"}]}]})");

    auto* list = f.find<factory::TextInput> ("list");
    list->getTextEditor().setText ("a, b,,c ", false);
    list->textEditorTextChanged (list->getTextEditor());
    // The typed text is stored as an array, split by commas with the entries trimmed and the empty
    // one kept. The next line checks the way back: a stored array is shown joined by ", ".
    EXPECT_EQ (juce::JSON::toString (f.global ("list"), true), "[\"a\", \"b\", \"\", \"c\"]");
    EXPECT_EQ (f.find<factory::TextInput> ("shown")->getTextEditor().getText(), "x, y");

    EXPECT_EQ (f.find<factory::TextInput> ("name")->checkState ({}).getErrorMessage(), "Name must not be empty");
    // A multiline input is made at least this high: the 50 asked for becomes 80.
    EXPECT_TRUE (simple_css::FlexboxComponent::Helpers::getInlineStyle (f.find<factory::TextInput> ("notes")).contains ("height:80px;"));

    // The code editor shows its value, stores what was edited and lets the page be left.
    auto* code = f.find<factory::CodeEditor> ("code");
    EXPECT_EQ (code->document.getAllContent(), "let x = 1;");
    // Edits the document behind the editor; the new text is looked for in the state after
    // checkState, the call that also runs when the page is left.
    code->document.replaceAllContent ("let y = 2;");
    EXPECT_TRUE (code->checkState ({}).wasOk());
    EXPECT_EQ (f.global ("code").toString(), "let y = 2;");
}

TEST (MultipageInputs, FileSelectorChecksOnlyFullPathsAndMakesFoldersOnlyWhenLeaving)
{
    const auto folder = test::createUniqueTemporaryFolder ("multipage-files");
    const auto existing = folder.getChildFile ("existing.txt");
    existing.replaceWithText ("x");
    const auto missingFolder = folder.getChildFile ("new/folder");

    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [
        {"Type": "FileSelector", "ID": "file", "Required": true},
        {"Type": "FileSelector", "ID": "dir", "Directory": true, "Required": true},
        {"Type": "FileSelector", "ID": "save", "SaveFile": true, "Required": true},
        {"Type": "FileSelector", "ID": "optional"}]}]})");

    auto* file = f.find<factory::FileSelector> ("file");
    auto* dir = f.find<factory::FileSelector> ("dir");
    auto* save = f.find<factory::FileSelector> ("save");
    auto* optional = f.find<factory::FileSelector> ("optional");

    struct Case
    {
        factory::FileSelector* element;
        juce::String typed;
        bool ok;
        juce::String message;
    };

    // One required selector of each kind, plus an optional one. A missing file is refused when
    // opening but accepted by "save", whose file is still to be written; empty input passes only
    // where the element is not required.
    const Case cases[] = {
        { file, {}, false, "You need to select a file" },
        { dir, {}, false, "You need to select a directory" },
        { file, existing.getFullPathName(), true, {} },
        { file, "relative/path.txt", false, "You need to enter a full path" },
        { file, folder.getChildFile ("missing.txt").getFullPathName(), false, "You need to select a file" },
        { save, folder.getChildFile ("to-write.txt").getFullPathName(), true, {} },
        { optional, {}, true, {} },
    };

    for (const auto& c : cases)
    {
        // The same element serves several cases, so the file accepted by an earlier one is cleared
        // first; otherwise it could stand in for the path typed now.
        c.element->getSelector().currentFile = juce::File();
        // Changes only the text field, without a notification, so the check itself must take the
        // path from there.
        c.element->getSelector().pathEditor.setText (c.typed, false);
        const auto r = c.element->checkState ({});
        EXPECT_EQ (r.wasOk(), c.ok) << c.typed;
        EXPECT_EQ (r.getErrorMessage(), c.message) << c.typed;
    }

    // A refresh check (F5) never makes the folder; leaving the page does.
    dir->getSelector().pathEditor.setText (missingFolder.getFullPathName(), false);
    f.dialog->keyPressed (juce::KeyPress (juce::KeyPress::F5Key));
    EXPECT_FALSE (missingFolder.exists());

    // The page can only be left when all required selectors pass. The last case left "file" with a
    // path that does not exist, so it gets a valid one here.
    file->getSelector().setCurrentFile (existing, juce::dontSendNotification);
    save->getSelector().pathEditor.setText (folder.getChildFile ("to-write.txt").getFullPathName(), false);
    // There is a single page, so this step checks the selectors and leaves it; that is the moment
    // the two missing folder levels are made and the paths stored.
    f.dialog->navigate (true);
    EXPECT_TRUE (missingFolder.isDirectory());
    EXPECT_EQ (f.global ("dir").toString(), missingFolder.getFullPathName());
    EXPECT_EQ (f.global ("file").toString(), existing.getFullPathName());
    folder.deleteRecursively();
}

TEST (MultipageRegistry, TypeNamesCreatorsAndChildInfos)
{
    Factory registry;
    const auto idsList = registry.getIdList();
    // The count and the positions at both ends of the list are fixed here, so adding, removing or
    // reordering a type needs a change in these lines.
    ASSERT_EQ (idsList.size(), 41);
    EXPECT_EQ (idsList[0].toString(), "Branch");
    EXPECT_EQ (idsList[1].toString(), "FileSelector");
    EXPECT_EQ (idsList[2].toString(), "Choice");
    EXPECT_EQ (idsList[38].toString(), "DirectoryScanner");
    EXPECT_EQ (idsList[39].toString(), "ClipboardLoader");
    EXPECT_EQ (idsList[40].toString(), "CoallascatedTask");
    EXPECT_EQ (Factory().getIdList(), idsList);

    EXPECT_TRUE (registry.create (descriptionOf (R"({"Type": "List"})"))->creator != nullptr);
    // Type names are matched by case. An unknown name still gives a page info, only without a
    // creator, whereas a missing or empty "Type" and a value that is no object give nullptr.
    // Callers have to check for both.
    auto lower = registry.create (descriptionOf (R"({"Type": "list"})"));
    ASSERT_NE (lower, nullptr);
    EXPECT_FALSE ((bool) lower->creator);
    EXPECT_EQ (registry.create (descriptionOf ("{}")), nullptr);
    EXPECT_EQ (registry.create (descriptionOf (R"({"Type": ""})")), nullptr);
    EXPECT_EQ (registry.create (juce::var (5)), nullptr);

    Dialog::PageInfo parent;
    parent.data = descriptionOf (R"({"Type": "List"})");
    parent.creator = Factory::getCreator ("List");
    // The type name comes from the class given as template argument and is written first, followed
    // by the given properties. The result refers to the child inside the parent, so it must not be
    // used once the parent is gone.
    auto& child = parent.addChild<factory::List> ({ { property_ids::Text, "Sub" } });
    EXPECT_EQ (juce::JSON::toString (child.data, true), "{\"Type\": \"List\", \"Text\": \"Sub\"}");

    State s ({});
    // Locals are destroyed in reverse order, so the element below goes before the dialog it
    // belongs to, and the dialog before its State.
    Dialog d (descriptionOf ("{}"), s);
    auto element = parent.create (d, 400);
    auto* list = dynamic_cast<factory::List*> (element.get());
    ASSERT_NE (list, nullptr);
    // Creating the element only takes over the child's description; the child element itself
    // exists after refreshContent.
    EXPECT_EQ (list->codeChildren.size(), 1);
    list->refreshContent();
    EXPECT_EQ (list->childElements.size(), 1);
}

TEST (MultipageDialog, FocusOrderRunsBothWaysAndSkipsHiddenComponents)
{
    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [
        {"Type": "TextInput", "ID": "A"}, {"Type": "TextInput", "ID": "B", "Visibility": "Hidden"}, {"Type": "TextInput", "ID": "C"}]}]})");
    f.dialog->setBounds (0, 0, 800, 600);
    // The bounds set above equal the default size of 800 by 600, and a component is laid out by
    // setBounds only when its size changes, so the layout is run by hand.
    f.dialog->resized();
    Dialog::TabTraverser t (*f.dialog);
    // The focus moves between the text editors inside the elements, not between the elements
    // themselves.
    auto* a = &f.find<factory::TextInput> ("A")->getTextEditor();
    auto* b = &f.find<factory::TextInput> ("B")->getTextEditor();
    auto* c = &f.find<factory::TextInput> ("C")->getTextEditor();

    const auto all = t.getAllComponents (f.dialog.get());
    EXPECT_EQ (std::count (all.begin(), all.end(), b), 0);
    // B lies between the two on the page but is hidden, so the step from A must land on C, and the
    // step back from C on A.
    EXPECT_EQ (t.getNextComponent (a), c);
    EXPECT_EQ (t.getPreviousComponent (c), a);
}

TEST (MultipageElements, PropertyChangesRefreshTheElementOrRebuildThePage)
{
    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [{"Type": "TextInput", "ID": "name", "Text": "Old"}]}]})");
    // Becomes null when the page is deleted, which lets the test tell an element that was
    // refreshed in place from a page that was built anew.
    juce::Component::SafePointer<juce::Component> page (f.dialog->getCurrentPage());
    auto* name = f.find<factory::TextInput> ("name");
    ASSERT_NE (name, nullptr);

    // A script changes the shared object; "Text" refreshes only the element.
    name->getDescription().getDynamicObject()->setProperty ("Text", "New");
    EXPECT_TRUE (name->handlePropertyChange ("Text"));
    EXPECT_EQ (name->labelText, "New");
    EXPECT_EQ (name->textDisplays.getFirst()->text, "New");
    EXPECT_NE (page.getComponent(), nullptr);

    // Any other id rebuilds the page from the same (changed) description.
    EXPECT_TRUE (name->handlePropertyChange ("Type"));
    // The old page is gone and the element that handled the change went with it, so the pointer
    // "name" must not be used from here on; the new element is looked up by its ID.
    EXPECT_EQ (page.getComponent(), nullptr);
    auto* rebuilt = f.find<factory::TextInput> ("name");
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->labelText, "New");
    // The script's change went into the description object that the dialog shares, so the export
    // contains it too.
    EXPECT_EQ (juce::JSON::toString (f.dialog->exportAsJSON()["Children"][0]["Children"][0]["Text"]), "\"New\"");
}

TEST (MultipageInputs, CompletionsFilterByTheLastEntryAndCommitIntoIt)
{
    DialogFixture f (R"({"Children": [{"Type": "List", "Children": [
        {"Type": "TextInput", "ID": "fruit", "Items": ["Apple", "apricot", "Banana"]}]}]})");
    f.dialog->setBounds (0, 0, 800, 600);
    auto* input = f.find<factory::TextInput> ("fruit");
    ASSERT_NE (input, nullptr);

    input->getTextEditor().setText ("AP", false);
    input->showAutocomplete();
    auto* popup = input->getAutocomplete();
    ASSERT_NE (popup, nullptr);
    // Matching ignores case: "AP" finds both "Apple" and "apricot".
    EXPECT_EQ (popup->currentItems, juce::StringArray ({ "Apple", "apricot" }));

    input->getTextEditor().setText ("Banana, ap", false);
    input->showAutocomplete();
    // Only the part after the last comma is the filter, here "ap"; the finished entry "Banana" has
    // no influence. The popup from the first call is still the one being filled.
    EXPECT_EQ (popup->currentItems, juce::StringArray ({ "Apple", "apricot" }));

    // Down once selects "apricot" (no wrap past the end); Return commits it after the last ",".
    EXPECT_TRUE (popup->navigate (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (popup->navigate (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The commit replaces the unfinished "ap" and leaves the entries before it as they were typed.
    EXPECT_EQ (input->getTextEditor().getText(), "Banana, apricot");
    EXPECT_EQ (f.global ("fruit").toString(), "Banana, apricot");
    // The popup is not deleted inside its own key handler but a little later, by the message loop.
    ASSERT_TRUE (test::pumpUntil ([&] { return input->getAutocomplete() == nullptr; }));

    // No match: the list is empty and goes away by itself.
    input->getTextEditor().setText ("x", false);
    input->showAutocomplete();
    EXPECT_TRUE (input->getAutocomplete()->currentItems.isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return input->getAutocomplete() == nullptr; }));
}

namespace
{
/** A page element with a job that must run before the page is left, as background tasks have. */
struct WaitingElement : public Dialog::PageBase
{
    // Counts its runs and fails on request. The counter is atomic because the test reads it while
    // the State's thread may be running the job; shouldFail is set before the job is queued and
    // not changed afterwards.
    struct WaitJob : public State::Job
    {
        using Job::Job;
        juce::Result run() override
        {
            ++runs;
            return shouldFail ? juce::Result::fail ("failed on purpose") : juce::Result::ok();
        }
        std::atomic<int> runs { 0 };
        bool shouldFail = false;
    };

    WaitingElement (Dialog& d, int w, const juce::var& desc) : PageBase (d, w, desc)
    {
        job = new WaitJob (*d.getState(), desc);
        job->shouldFail = (bool) desc["Fail"];
        // Lets a test get at the job without going through the element, which is deleted when the
        // dialog changes pages. Each new element overwrites it, so it has to be read right after
        // the fixture is made.
        lastJob = job;
    }

    // Queues the job and reports it as pending until the State lists it as finished. The first
    // Next therefore starts the job and is held; the step made after a success finds it in the
    // list and passes. A failed job is not listed, so another Next would queue it again.
    bool hasPendingJob() const override
    {
        auto* s = ownerDialog.getState();

        if (s->getFinishedJobs().contains (job))
            return false;

        s->addJob (job);
        return true;
    }

    // Passes at once, so that the job alone can hold the page.
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }

    juce::ReferenceCountedObjectPtr<WaitJob> job;
    static inline juce::ReferenceCountedObjectPtr<WaitJob> lastJob;
};

/** Gives a listed type a test creator for the scope of a test, then gives its own creator back. */
struct TemporaryCreator
{
    // The old creator is read before the new one is registered below; in the other order the
    // destructor would give back the test's own.
    explicit TemporaryCreator (const juce::Identifier& t) : type (t), previous (Factory::getCreator (t))
    {
        Factory::registerCreator (type, [] (Dialog& d, int w, const juce::var& o) -> Dialog::PageBase* { return new WaitingElement (d, w, o); });
    }
    ~TemporaryCreator() { Factory::registerCreator (type, previous); }
    juce::Identifier type;
    Dialog::Creator previous;
};
} // namespace

TEST (MultipageDialog, APendingJobHoldsNextAndTheDialogMovesOnWhenItSucceeds)
{
    // Declared ahead of the fixtures, so the replacement is in place when they build their pages
    // and is taken back only after they are gone.
    const TemporaryCreator creator ("DummyWait");

    {
        DialogFixture f (R"({"Children": [{"Type": "DummyWait", "ID": "wait"}, {"Type": "List"}]})");
        auto job = WaitingElement::lastJob;
        // False says that the page was not left by this call. The job may already be running, but
        // its result is taken in on this thread, which has not pumped yet, so the checks below do
        // not depend on how fast it is.
        EXPECT_FALSE (f.dialog->navigate (true));

        // Until the message thread hears that the jobs ended, both buttons stay off.
        EXPECT_TRUE (f.state->navigateOnFinish.load());
        EXPECT_FALSE (f.dialog->nextButton.isEnabled());
        EXPECT_FALSE (f.dialog->prevButton.isEnabled());
        EXPECT_EQ (f.state->currentPageIndex, 0);
        // Nobody presses Next again: the dialog takes the held step itself once it hears of the
        // success.
        ASSERT_TRUE (test::pumpUntil ([&] { return f.state->currentPageIndex == 1; }, 5000));
        // One run only: the repeated step found the job among the finished ones and did not queue
        // it a second time.
        EXPECT_EQ (job->runs.load(), 1);
        EXPECT_TRUE (f.dialog->prevButton.isEnabled());
        EXPECT_TRUE (f.dialog->nextButton.isEnabled());
        EXPECT_FALSE (f.state->navigateOnFinish.load());
    }

    // A failing job gives the buttons back and the page stays.
    DialogFixture failing (R"({"Children": [{"Type": "DummyWait", "ID": "wait", "Fail": true}, {"Type": "List"}]})");
    auto job = WaitingElement::lastJob;
    EXPECT_FALSE (failing.dialog->navigate (true));
    // Waits for three things that happen one after the other on two threads: the job has run, the
    // State's thread has ended, and the message thread has given the button back.
    ASSERT_TRUE (test::pumpUntil ([&] { return job->runs.load() == 1 && ! failing.state->isThreadRunning()
                                               && failing.dialog->prevButton.isEnabled(); }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return failing.dialog->nextButton.isEnabled(); }, 5000));
    EXPECT_EQ (failing.state->currentPageIndex, 0);
    EXPECT_FALSE (failing.state->navigateOnFinish.load());
    // Being left out of the finished jobs is what makes a later Next run the job again instead of
    // passing it by.
    EXPECT_FALSE (failing.state->getFinishedJobs().contains (job.get()));
    // The static pointer would otherwise keep the job, which was made with a reference to this
    // test's State, until the program ends.
    WaitingElement::lastJob = nullptr;
}
