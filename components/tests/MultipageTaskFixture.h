/*
 * Builds a dialog from JSON text together with its State, records what the State logs, and lets
 * tests look up elements, run jobs and read global values. The helpers after the fixture write the
 * JSON, and the fixture's constructor parses it, creates the State, attaches the logger and only
 * then builds the first page. Jobs run on the State's thread while their follow-up needs the
 * message thread, so a test starts a task and then pumps messages through the fixture's wait
 * before it checks results. Rebuilding a page replaces its elements, so pointers found earlier
 * must be looked up again.
 */
#pragma once

// A dialog over a description with its State's log lines, for the tests of dialog tasks and
// actions, and a few helpers to write their descriptions.

#include <gtest/gtest.h>

#include "components/multipage/MultipageDialog.h"
#include "components/multipage/factory/BackgroundTask.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

namespace quor::multipage::test_support
{
using factory::BackgroundTask;

/** A State with its log lines and a dialog of the given description. */
struct TaskFixture
{
    // The listener is attached before the dialog exists, so lines logged while the first page is
    // built are recorded too. Clear messages are dropped, which keeps earlier lines available for
    // counting.
    explicit TaskFixture (const juce::String& text, const juce::File& projectFolder = {})
        : description (juce::JSON::parse (text)), state (new State (description, projectFolder))
    {
        EXPECT_TRUE (description.isObject()) << text;
        state->eventLogger.addListener (*this, [] (TaskFixture& f, MessageType t, juce::String line) {
            if (t != MessageType::Clear)
                f.lines.add (line);
        }, false);
        dialog = std::make_unique<Dialog> (description, *state);
        dialog->setSize (600, 400);
        dialog->applyStyleSheet();
        dialog->refreshCurrentPage();
    }

    // The job thread is stopped first, so no job is still running while the dialog and its
    // elements are destroyed.
    ~TaskFixture()
    {
        state->stopJobThread();
        dialog.reset();
    }

    // Returns the first element in walking order that has the type and, unless the ID is empty,
    // that ID; null when there is none. Returning true from the callback ends the walk.
    template <typename T = BackgroundTask>
    T* find (const juce::String& id = {})
    {
        T* result = nullptr;
        Dialog::PageBase::callRecursive (dialog.get(), [&] (Dialog::PageBase* p) {
            if (auto* t = dynamic_cast<T*> (p); t != nullptr && (id.isEmpty() || p->getElementId().toString() == id))
                result = t;
            return result != nullptr;
        });
        return result;
    }

    // Counts exact matches, so a line logged with its line break must be asked for with it. For
    // lines whose end varies, use the prefix search below.
    int count (const juce::String& line) const
    {
        int n = 0;
        for (auto& l : lines)
            n += l == line ? 1 : 0;
        return n;
    }

    bool hasLineStartingWith (const juce::String& start) const
    {
        for (auto& l : lines)
            if (l.startsWith (start))
                return true;
        return false;
    }

    /** Waits until the job thread has ended and its end-of-queue step has run on this thread. */
    bool waitForJobs (int timeout = 10000)
    {
        // An empty queue does not yet mean that the dialog has reacted. The back button is enabled
        // again by the end-of-queue step, so it serves as the sign for that. Each of the two waits
        // has the full timeout.
        return quor::test::pumpUntil ([&] { return ! state->isThreadRunning() && state->getJobs().isEmpty(); }, timeout)
               && quor::test::pumpUntil ([&] { return dialog->prevButton.isEnabled(); }, timeout);
    }

    juce::var global (const char* id) const { return state->globalState[id]; }
    void setGlobal (const char* id, const juce::var& v) { state->globalState.getDynamicObject()->setProperty (id, v); }

    // The order of these members matters: the State is constructed from the parsed description,
    // and the dialog refers to both, so it comes after them.
    juce::var description;
    State::Ptr state;
    juce::StringArray lines;
    std::unique_ptr<Dialog> dialog;
    JUCE_DECLARE_WEAK_REFERENCEABLE (TaskFixture)
};

// Each string becomes the children of one page: two strings make two pages. Several elements on
// the same page must already be joined with commas in one string, as the next helper does.
inline juce::String pages (std::initializer_list<juce::String> pageChildren)
{
    juce::StringArray list;
    for (auto& p : pageChildren)
        list.add (R"({"Type": "List", "Children": [)" + p + "]}");
    return R"({"Properties": {"Header": "T"}, "Children": [)" + list.joinIntoString (",") + "]}";
}

/** One page holding all the given elements. */
inline juce::String onePage (std::initializer_list<juce::String> children)
{
    juce::StringArray list;
    for (auto& c : children)
        list.add (c);
    return pages ({ list.joinIntoString (",") });
}

// A child without an override counts as not shown, and forcing it hidden wins over forcing it
// visible.
inline bool isShown (BackgroundTask& t, juce::Component& child)
{
    auto it = t.visibilityOverrides.find (&child);
    return it != t.visibilityOverrides.end() && it->second.forceVisible && ! it->second.forceHidden;
}

// The result includes the surrounding quotes, so callers place it in the JSON without adding their
// own.
inline juce::String quoted (const juce::String& s) { return juce::JSON::toString (s); }

// Deletes the folder with its contents at the end of its scope. Declare it before a fixture whose
// tasks use the folder, so that the fixture's job thread has stopped before the files go.
struct TempFolder
{
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File getFolder() const { return folder; }
    const juce::File folder = quor::test::createUniqueTemporaryFolder ("multipage-tasks");
};

} // namespace quor::multipage::test_support
