// A reference-cycle walk started from a dialog with a background thread: the status texts
// in the dialog's "Status" row, in order, the cycle text it reports, and a stop between two
// namespaces.
#include "CycleCheckDialog.h"
#include "SettingsTestSupport.h"

#include "quor_test/MessagePump.h"

namespace quor::cycle_check_dialog_tests
{
/** A shown dialog over an engine that ran the script; the status texts it showed. */
struct Walk
{
    explicit Walk (const juce::String& script)
    {
        result = engine.execute (script);
        dialog = new test::CycleCheckDialog (engine, outcome);
        dialog->setModalBaseWindowComponent (&host);
        dialog->logFunction = [this] (const juce::String& text)
        {
            texts.add (text);
            dialog->getTextEditor ("state")->setText (text, juce::dontSendNotification);
            lastStatusRow = dialog->getTextEditor ("state")->getText();

            if (text == stopAt)
                dialog->getCurrentThread()->signalThreadShouldExit();
        };
    }

    ~Walk() { host.clearModalComponent(); }

    /** Presses OK and waits until the walk has ended and the dialog has closed. */
    bool runToTheEnd()
    {
        dialog->buttonClicked (dialog->getButton ("OK"));
        return test::pumpUntil ([this] { return outcome.finished && dialog == nullptr; }, 10000);
    }

    QuorJavascriptEngine engine;
    juce::Result result = juce::Result::ok();
    test::ModalHost host;
    juce::Component::SafePointer<test::CycleCheckDialog> dialog;
    test::CycleCheckDialog::Outcome outcome;
    juce::StringArray texts;
    juce::String stopAt, lastStatusRow;
};

TEST (CycleCheckDialog, ShowsTheStatusTextsInOrderAndReportsTheCycle)
{
    Walk w ("namespace First { const var a = {}; } namespace Second { const var b = {}; } var top = {}; top.again = top;");
    ASSERT_TRUE (w.result.wasOk()) << w.result.getErrorMessage();
    ASSERT_TRUE (w.runToTheEnd());

    EXPECT_FALSE (w.outcome.passed);
    EXPECT_EQ (w.outcome.cycleText, "Reference: top -> top.again.again");
    EXPECT_EQ (w.texts, juce::StringArray ({ "Checking root variables" })) << "the cycle among the root variables ends the walk there";
}

TEST (CycleCheckDialog, WalksEveryNamespaceAndStopsBetweenTwoWhenAsked)
{
    const char* script = "namespace First { const var a = {list: [1]}; } namespace Second { const var b = {list: [2]}; } var v = {x: [3]};";

    {
        Walk w (script);
        ASSERT_TRUE (w.runToTheEnd());
        EXPECT_TRUE (w.outcome.passed);
        EXPECT_EQ (w.texts, juce::StringArray ({ "Checking root variables", "Checking root namespace", "Checking namespace rootNamespace",
                                                 "Checking namespace First", "Checking namespace Second" }));
        EXPECT_EQ (w.lastStatusRow, "Checking namespace Second") << "each text shows in the dialog's Status row";
        EXPECT_DOUBLE_EQ (w.outcome.progress, 0.5);
    }

    {
        Walk w (script);
        w.stopAt = "Checking namespace First";
        ASSERT_TRUE (w.runToTheEnd());
        EXPECT_FALSE (w.outcome.passed);
        EXPECT_EQ (w.outcome.cycleText, "");
        EXPECT_EQ (w.texts.size(), 4) << w.texts.joinIntoString (" | ");
        EXPECT_EQ (w.texts[3], "Checking namespace First");
    }
}

} // namespace quor::cycle_check_dialog_tests
