#pragma once

#include "core/main_controller/RLottieManager.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

struct Lottie_Animation_S;

namespace quor
{
struct RLottieLibrary;
}

namespace quor
{

/** One Lottie animation, rendered frame by frame with the rlottie library into a canvas
    image that a component draws.

    Data: the Lottie JSON itself (a text starting with "{"), or that JSON compressed with zstd
    (no dictionary) and written as JUCE memory-block Base64 text (what the Lottie development
    component's "Compress" makes). The data comes from scripts and clipboards, so it is read
    by a bounded reader first (readAnimationJson): at most maxDataBytes of text and of
    expanded JSON, brackets nested at most maxJsonDepth deep (rlottie's parser recurses once
    per group and ends the stack on deep nesting), valid JSON of an object, and no image
    asset that names a file outside the data (rlottie would open any path the data names),
    and no more work than the library may build: at most maxRenderItems drawable items, with
    shape-repeater copies multiplying the shapes they repeat, nested repeaters multiplying
    each other and precompositions counted per use (a self-using one is refused), a declared
    size within maxCompositionSide, finite frame values within maxNumFrames; an embedded
    image (a "data:" link in any form) is decoded by the product's image decoder, within its
    bounds, and handed to the library as a PNG made from those pixels. The library is
    opened (RLottieLibrary) and its drawing threads started (startLibrary) by the first
    animation, on the message thread; it is entered only once they run, and any exception
    from it (an allocation failure, a thread that cannot be made, anything else) or a library
    that cannot be loaded ends the animation with a console line through the manager, never
    the process.
    An animation made on another thread before the library started waits for it: its data is
    checked, it has no frames yet (isWaitingForLibrary), and the message thread starts the
    library and makes its handle (loadIfWaiting: posted by make(), or at its first render);
    a frame set meanwhile is held to the frame count then.
    Data that fails gives an animation without a library handle: isValid() is false, the
    frame count and rate are 0 and nothing is drawn; getLoadResult() says why.

    Frames: rlottie's frame count; the shown frame is held to 0 ... count - 1 (the last frame
    that exists). Counts above maxNumFrames are held there, a frame rate that is not a
    positive finite number reads as 0.

    Canvas: ARGB of round(width x scaleFactor) by round(height x scaleFactor) pixels, each
    side held to maxCanvasSide; it is drawn scaled by 1 / scaleFactor. A frame is rendered
    only when it differs from the one in the canvas, with the canvas's own line stride.

    Threads: a script panel sets the frame and the size on the scripting thread while its
    widget renders on the message thread, so every member is read and written under one
    critical section (rendering holds it for one frame; nothing called under it waits for any
    other lock). The library handle is always released in the destructor (the library stays
    loaded for the life of the process, so it outlives any manager); without the manager no
    frame is rendered.
*/
class RLottieAnimation
{
public:
    static constexpr size_t maxDataBytes = (size_t) 8 * 1024 * 1024;
    static constexpr int maxJsonDepth = 256;
    static constexpr int maxCanvasSide = 4096;
    static constexpr int maxNumFrames = 1 << 24;

    /** The most drawable items (shapes, groups, layers, masks, with every repeater copy and
        precomposition use counted) a composition may make the library build. */
    static constexpr int maxRenderItems = 20000;

    /** The largest composition width and height the data may declare. */
    static constexpr int maxCompositionSide = 16384;

    RLottieAnimation (RLottieManager* manager, const juce::String& data);
    ~RLottieAnimation();

    /** An animation shared with other threads (a script panel's). One that waits for the
        library has its handle made on the message thread as soon as it runs the posted call. */
    static std::shared_ptr<RLottieAnimation> make (RLottieManager* manager, const juce::String& data);

    /** True while the animation, made off the message thread before the library started,
        holds checked data and no handle yet. */
    bool isWaitingForLibrary() const;

    /** Starts the library when it has not started and makes the handle of an animation that
        waits for it (else does nothing). Message thread. */
    void loadIfWaiting();

    /** Opens the library (RLottieLibrary) and starts its drawing threads, which it otherwise
        starts inside its first drawing, where a thread that cannot be made throws through the
        library. Draws a tiny built-in composition once, with every exception caught; the
        first animation made on the message thread, or the first handle made for one that
        waited, calls it. A failed start is tried again by the next call (a library that could
        not be loaded stays so). Message thread. */
    static juce::Result startLibrary();

    /** Whether startLibrary succeeded (any thread); until it did, no animation enters the
        library and each stays empty with the reason. */
    static bool isLibraryStarted() noexcept;

    /** Test hook: called inside startLibrary's guard before the library is entered, so a test
        can make the start throw what a thread or allocation failure throws; null to remove. */
    static void setStartHookForTesting (void (*hook)());

    /** The JSON of the data: compressed text is expanded, other text returned unchanged; the
        empty text when compressed text does not expand. */
    static juce::String decode (const juce::String& text);

    /** The bounded reader: the JSON the library may read from the data, or why not. */
    static juce::Result readAnimationJson (const juce::String& data, juce::String& json);

    /** The data's JSON written on one line (at most 15 decimal places), compressed and as
        memory-block Base64 text; the empty text for data that is not valid JSON. */
    static juce::String compressJson (const juce::String& jsonText);

    void setSize (int newWidth, int newHeight);
    void setScaleFactor (float newScaleFactor);

    /** Held to 0 ... frame count - 1. */
    void setFrame (int newFrame);

    int getCurrentFrame() const;
    int getNumFrames() const;
    double getFrameRate() const;
    int getWidth() const;
    int getHeight() const;
    float getScaleFactor() const;
    juce::Rectangle<int> getCanvasBounds() const;

    /** True with a library handle and a canvas. */
    bool isValid() const;
    bool hasAnimation() const;
    juce::Result getLoadResult() const;

    /** Renders the current frame when it is not in the canvas yet, then draws the canvas: at
        topLeft with scale factor 1, else scaled by 1 / scaleFactor from the origin. */
    void render (juce::Graphics& g, juce::Point<int> topLeft);

    /** Frames rendered by the library so far (a repaint without a frame change renders none). */
    int getNumRenderedFrames() const;

private:
    void resizeCanvas();

    /** Starts the library when needed and makes the handle from checked JSON (under the lock,
        or in the constructor). */
    void makeHandle (const juce::String& json);

    mutable juce::CriticalSection lock;
    int width = 0, height = 0;
    float scaleFactor = 1.0f;
    int lastRenderedFrame = -1;
    int currentFrame = 0;
    int numFrames = 0;
    double frameRate = 0.0;
    juce::Image canvas;
    Lottie_Animation_S* animation = nullptr;
    const RLottieLibrary* library = nullptr;
    juce::String waitingJson;
    juce::WeakReference<RLottieManager> manager;
    juce::Result loadResult = juce::Result::ok();
    int numRenderedFrames = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieAnimation)
    JUCE_DECLARE_NON_COPYABLE (RLottieAnimation)
};

} // namespace quor
