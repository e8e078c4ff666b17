#pragma once

#include "core/main_controller/ControlledObject.h"

#include <juce_core/juce_core.h>

namespace quor
{

/** Whether the Lottie animation library is ready. One per main controller, made on the first
    request (MainController::getRLottieManager); every animation keeps a weak reference to the
    manager it was made with and releases its library handle only while the manager lives.

    The init result starts as a failure with getNotInitialisedMessage(); init() makes it a
    success. Threads: init and getInitResult from any thread (the result is swapped and copied
    under a spin lock); the manager itself is made and destroyed on the thread that owns the
    main controller.
*/
class RLottieManager
{
public:
    RLottieManager();
    virtual ~RLottieManager();

    /** "This Manager is not initialised. Call init() before using it" */
    static juce::String getNotInitialisedMessage();

    /** Marks the library as ready and returns the (successful) result. */
    juce::Result init();

    juce::Result getInitResult() const;

    /** The folder where the animation library is looked for. */
    virtual juce::File getLibraryFolder() const = 0;

    /** Tells the user why an animation stays empty (the library could not start or failed
        inside). Any thread but the audio thread; the engine's manager writes a console line. */
    virtual void reportLibraryFailure (const juce::String& /*text*/) {}

private:
    mutable juce::SpinLock resultLock;
    juce::Result initResult;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieManager)
    JUCE_DECLARE_NON_COPYABLE (RLottieManager)
};

/** The engine's manager. The library is opened by its name through the system's loader on the
    first animation, so there is no folder to look it up in: the folder is empty and init always
    succeeds (an animation whose library cannot be loaded reports it here). */
class QuorRLottieManager : public RLottieManager,
                           public ControlledObject
{
public:
    explicit QuorRLottieManager (MainController* mc);

    juce::File getLibraryFolder() const override { return {}; }

    /** A console line of the main controller. */
    void reportLibraryFailure (const juce::String& text) override;
};

} // namespace quor
