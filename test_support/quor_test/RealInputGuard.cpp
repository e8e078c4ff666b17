#include "RealInputGuard.h"
#include "DragSelection.h"
#include "ExternalProgram.h"
#include "MessagePump.h"
#include "XServerInput.h"

#include <iostream>

namespace quor::test
{

namespace
{
bool guarded = false;

int buttonsHeldInJuce()
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    return (mods.isLeftButtonDown() ? 1 : 0) | (mods.isMiddleButtonDown() ? 2 : 0) | (mods.isRightButtonDown() ? 4 : 0);
}

juce::StringArray buttonsOf (int mask)
{
    juce::StringArray names;

    for (int button = 1; button <= 3; ++button)
        if ((mask & (1 << (button - 1))) != 0)
            names.add (juce::String (button));

    return names;
}

/** A small window of the guard's own on top of everything under the pointer: the releases it
    sends land on a JUCE window, so JUCE reads them. */
struct ReleaseTarget : public juce::Component
{
    ReleaseTarget()
    {
        int x = 0, y = 0;
        pointerOnTheServer (x, y);
        setBounds (juce::jmax (0, x - 20), juce::jmax (0, y - 20), 40, 40);
        setOpaque (true);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~ReleaseTarget() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    bool isUnderThePointer()
    {
        auto* peer = getPeer();
        const auto window = peer != nullptr ? (unsigned long) peer->getNativeHandle() : 0ul;
        return window != 0 && isViewable (window) && topWindowUnderThePointer() == window;
    }
};

void releaseTheButtons()
{
    ReleaseTarget target;

    if (! pumpUntil ([&] { return target.isUnderThePointer(); }, 10000))
        return;

    // A button the server holds gets its release; one only JUCE counts gets a click, whose
    // press JUCE takes as part of the drag it believes runs and whose release ends it.
    for (auto button : buttonsOf (buttonsHeldOnTheServer()))
        xdotoolWhilePumping ({ "mouseup", button });

    for (auto button : buttonsOf (buttonsHeldInJuce() & ~buttonsHeldOnTheServer()))
        xdotoolWhilePumping ({ "click", button });

    pumpUntil ([] { return buttonsHeldOnTheServer() == 0 && ! isAnyMouseButtonHeld() && buttonsHeldInJuce() == 0; }, 10000);
}

struct Guard : public ::testing::EmptyTestEventListener
{
    void OnTestEnd (const ::testing::TestInfo& test) override
    {
        LeftInput left;

        if (! settleRealInput (&left))
            std::cerr << test.test_suite_name() << "." << test.name() << " left " << left.describe()
                      << ", which could not be ended: " << findLeftInput().describe() << std::endl;
        else if (! left.isClear())
            std::cerr << test.test_suite_name() << "." << test.name() << " left " << left.describe() << ": ended" << std::endl;
    }
};
} // namespace

juce::String LeftInput::describe() const
{
    juce::StringArray parts;

    if (serverButtons != 0)
        parts.add ("button " + buttonsOf (serverButtons).joinIntoString (", ") + " held on the X server");

    if (heldInJuce)
        parts.add ("a button JUCE counts as held");

    if (pointerGrab)
        parts.add ("a pointer grab");

    if (modalComponents > 0)
        parts.add (juce::String (modalComponents) + " modal component(s)");

    return parts.isEmpty() ? juce::String ("nothing") : parts.joinIntoString ("; ");
}

LeftInput findLeftInput()
{
    LeftInput left;
    left.serverButtons = buttonsHeldOnTheServer();
    left.heldInJuce = isAnyMouseButtonHeld() || buttonsHeldInJuce() != 0;
    // A held button grabs the pointer implicitly: only a grab without one is a drag's.
    left.pointerGrab = left.serverButtons == 0 && isThePointerGrabbed();
    left.modalComponents = juce::ModalComponentManager::getInstance()->getNumModalComponents();
    return left;
}

bool settleRealInput (LeftInput* what)
{
    const auto clear = [] { return findLeftInput().isClear(); };

    // Events still on their way (a release queued behind a test's last check) are read first.
    pumpUntil (clear, 2000);
    const auto left = findLeftInput();

    if (what != nullptr)
        *what = left;

    if (left.isClear())
        return true;

    // A modal component blocks the clicks below; the buttons come next, as the release ends a
    // drag-out too; a drag-out whose release did not end it loses its selection.
    if (left.modalComponents > 0)
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 10000);
    }

    if (const auto now = findLeftInput(); now.serverButtons != 0 || now.heldInJuce)
        releaseTheButtons();

    if (findLeftInput().pointerGrab)
    {
        takeTheDragSelectionAway();
        pumpUntil ([] { return ! findLeftInput().pointerGrab; }, 10000);
    }

    return clear();
}

bool guardRealInputBetweenTests() noexcept
{
    guarded = true;
    return true;
}

bool isRealInputGuarded() noexcept
{
    return guarded;
}

std::unique_ptr<::testing::TestEventListener> createRealInputGuard()
{
    return std::make_unique<Guard>();
}

} // namespace quor::test
