// Dialogs shown inside the editor instead of as system windows: one at a time, centred, over
// an optional dark backdrop that follows the window's size and may close the dialog on a
// click; a dialog finds its window from any component inside it and closes itself.

#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"

namespace quor
{
namespace
{

struct InEditorDialog : public juce::Component,
                public QuasiModalComponent
{
    InEditorDialog (bool backdrop, bool closeOnClick, bool* deletedFlag = nullptr) : deleted (deletedFlag)
    {
        useDarkBackdrop = backdrop;
        closeOnBackdropClick = closeOnClick;
        setSize (300, 200);
    }

    ~InEditorDialog() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    bool* deleted;
};

juce::MouseEvent pressOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 5.0f, 5.0f }, now, 1, false);
}

TEST (ModalBaseWindow, ADialogIsCentredAndABackdropIsMadeOnlyWhenAskedAndOnlyOnce)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    test::ModalHost host;
    juce::Component inside;
    host.addAndMakeVisible (inside);

    bool firstDeleted = false;
    auto* plain = new InEditorDialog (false, false, &firstDeleted);
    plain->showOnModalBaseWindow (&inside);

    EXPECT_TRUE (plain->isQuasiModal);
    EXPECT_EQ (host.getModalComponent(), plain);
    EXPECT_EQ (host.getBackdrop(), nullptr);
    EXPECT_EQ (plain->getBounds(), juce::Rectangle<int> (350, 300, 300, 200));

    // A second dialog replaces the first; with the flag it lies over a backdrop.
    auto* dark = new InEditorDialog (true, false);
    dark->showOnModalBaseWindow (&inside);
    EXPECT_TRUE (firstDeleted);
    ASSERT_NE (host.getBackdrop(), nullptr);
    auto* backdrop = host.getBackdrop();
    EXPECT_EQ (backdrop->getBounds(), host.getLocalBounds());
    EXPECT_LT (host.getIndexOfChildComponent (backdrop), host.getIndexOfChildComponent (dark));

    // A third over the existing backdrop makes no second one.
    auto* third = new InEditorDialog (true, true);
    third->showOnModalBaseWindow (&inside);
    EXPECT_EQ (host.getBackdrop(), backdrop);

    // Resizing keeps the backdrop covering the window and the dialog centred.
    host.setSize (500, 400);
    EXPECT_EQ (backdrop->getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    EXPECT_EQ (third->getBounds(), juce::Rectangle<int> (100, 100, 300, 200));

    const auto shot = test::drawToImage (500, 400, [&] (juce::Graphics& g) { backdrop->paintEntireComponent (g, false); });
    EXPECT_EQ (shot.getPixelAt (10, 10).getARGB(), 0xaa161616u);
}

TEST (ModalBaseWindow, ABackdropClickClosesOnlyWhenTheDialogAllowsItAndAfterTheEvent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    for (const bool closes : { false, true })
    {
        SCOPED_TRACE (closes ? "closes" : "stays");
        test::ModalHost host;
        bool deleted = false;
        auto* d = new InEditorDialog (true, closes, &deleted);
        d->showOnModalBaseWindow (&host);
        ASSERT_NE (host.getBackdrop(), nullptr);

        host.getBackdrop()->mouseDown (pressOn (*host.getBackdrop()));
        EXPECT_FALSE (deleted) << "never inside the mouse event";

        if (closes)
        {
            EXPECT_TRUE (test::pumpUntil ([&] { return deleted; }, 5000));
            EXPECT_EQ (host.getBackdrop(), nullptr);
            EXPECT_FALSE (host.isShowingModalComponent());
        }
        else
        {
            // The dialog is still there once the messages queued meanwhile have run.
            bool pumped = false;
            juce::MessageManager::callAsync ([&] { pumped = true; });
            ASSERT_TRUE (test::pumpUntil ([&] { return pumped; }, 5000));
            EXPECT_FALSE (deleted);
            EXPECT_EQ (host.getModalComponent(), d);
        }
    }
}

TEST (QuasiModalComponent, ClosingDeletesTheDialogThroughItsWindowAndOutsideAWindowNothingShows)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    test::ModalHost host;
    bool deleted = false;
    auto* d = new InEditorDialog (false, false, &deleted);
    d->showOnModalBaseWindow (&host);
    d->closeQuasiModal();
    EXPECT_TRUE (deleted);
    EXPECT_FALSE (host.isShowingModalComponent());

    // No window above the component: the dialog stays with its creator, not quasi-modal.
    juce::Component loose;
    InEditorDialog alone (false, false);
    alone.showOnModalBaseWindow (&loose);
    EXPECT_FALSE (alone.isQuasiModal);
    EXPECT_EQ (alone.getParentComponent(), nullptr);

    // The names the background-thread dialogs use do the same.
    bool destroyed = false;
    auto* e = new InEditorDialog (false, false, &destroyed);
    e->setModalBaseWindowComponent (&host);
    EXPECT_EQ (host.getModalComponent(), e);
    e->destroy();
    EXPECT_TRUE (destroyed);
}

} // namespace
} // namespace quor
