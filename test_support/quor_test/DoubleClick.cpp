#include "DoubleClick.h"
#include "ExternalProgram.h"

namespace quor::test
{

int doubleClick (juce::Component& target, const std::function<void()>& afterSingleClicks)
{
    struct MostClicks : juce::MouseListener
    {
        int most = 0;
        void mouseUp (const juce::MouseEvent& e) override { most = juce::jmax (most, e.getNumberOfClicks()); }
    } clicks;

    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    target.addMouseListener (&clicks, true);

    for (int attempt = 0; attempt < 5 && clicks.most < 2; ++attempt)
    {
        // Each press is waited for until JUCE has read it and its release.
        if (! xdotoolWhilePumping ({ "click", "--repeat", "2", "--delay", "40", "1" }))
        {
            clicks.most = 0;
            break;
        }

        if (clicks.most < 2 && afterSingleClicks)
            afterSingleClicks();
    }

    // The double-click may have closed the target.
    if (safeTarget != nullptr)
        safeTarget->removeMouseListener (&clicks);

    return clicks.most;
}

} // namespace quor::test
