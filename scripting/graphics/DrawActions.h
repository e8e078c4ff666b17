#pragma once

#include "tools/dispatch/HashedCharPtr.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "scripting/graphics/ShaderErrorDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

namespace ImageEffects
{
class LayerRenderer;
}

namespace DrawActions
{

/** The blend modes a blend layer takes by name, index order: "Normal", "Lighten", "Darken",
    "Multiply", "Average", "Add", "Subtract", "Difference", "Negation", "Screen",
    "Exclusion", "Overlay", "SoftLight", "HardLight", "ColorDodge", "ColorBurn",
    "LinearDodge", "LinearBurn", "LinearLight", "VividLight", "PinLight", "HardMix",
    "Reflect", "Glow", "Phoenix". Names are compared exactly. */
const juce::Array<juce::Identifier>& getBlendModeNames();

/** One recorded drawing step of a script paint routine. Concrete actions (one per method of
    the script's graphics object) are made by the scripted graphics. An action that wants a
    cached image is drawn into an image of its own (or, when it draws on the parent, into
    the main image seeded with what lies behind the component); the render step hands it
    that image, the main image and the physical scale before perform. */
class ActionBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionBase>;

    ~ActionBase() override;

    virtual void perform (juce::Graphics& g) = 0;
    virtual bool wantsCachedImage() const { return false; }
    virtual bool wantsToDrawOnParent() const { return false; }
    virtual dispatch::HashedCharPtr getDispatchId() const = 0;
    virtual void setCachedImage (juce::Image& actionImage, juce::Image& mainImage);
    virtual void setScaleFactor (float newScaleFactor) { scaleFactor = newScaleFactor; }

    /** Where the cached images' top-left pixel lies, in component coordinates: the images
        cover only the visible part of the component, so actions that place things by
        component coordinates in them (masks, shadows) move by this much. */
    virtual void setImageOrigin (juce::Point<int> newOrigin) { imageOrigin = newOrigin; }

    float getScaleFactor() const noexcept { return scaleFactor; }
    juce::Point<int> getImageOrigin() const noexcept { return imageOrigin; }

protected:
    juce::Image actionImage;
    juce::Image mainImage;
    float scaleFactor = 1.0f;
    juce::Point<int> imageOrigin;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ActionBase)
};

/** A post effect of a layer, applied to its pixels after its children were drawn. */
class PostActionBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PostActionBase>;

    virtual void perform (ImageEffects::LayerRenderer& r) = 0;

    /** True when the effect takes a scratch image of the renderer. */
    virtual bool needsScratchImage() const { return false; }
};

/** An action holding a nested list of actions (it owns them), drawn into an image of its
    own when it has post effects or a child wants a cached image. */
class ActionLayer : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionLayer>;

    explicit ActionLayer (bool drawOnParent);

    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override;
    bool wantsToDrawOnParent() const override { return drawOnParent; }
    dispatch::HashedCharPtr getDispatchId() const override { return "layer"; }
    void setCachedImage (juce::Image& actionImage, juce::Image& mainImage) override;
    void setScaleFactor (float newScaleFactor) override;
    void setImageOrigin (juce::Point<int> newOrigin) override;

    void addDrawAction (ActionBase* a) { children.add (a); }
    void addPostAction (PostActionBase* a) { postActions.add (a); }

    int getNumChildren() const noexcept { return children.size(); }
    ActionBase* getChild (int index) const { return children[index].get(); }
    int getNumPostActions() const noexcept { return postActions.size(); }
    PostActionBase* getPostAction (int index) const { return postActions[index].get(); }
    int getNumScratchImages() const noexcept { return scratchImages.size(); }

protected:
    void performChildrenAndPostActions (juce::Graphics& g);

    const bool drawOnParent;
    juce::ReferenceCountedArray<ActionBase> children;
    juce::ReferenceCountedArray<PostActionBase> postActions;
    juce::Array<juce::Image> scratchImages; ///< kept from paint to paint; never shrinks
};

/** A layer whose children are drawn into a blend source of the main image's size and then
    blended onto the main image with a blend mode and an alpha. */
class BlendingLayer : public ActionLayer
{
public:
    BlendingLayer (int blendMode, float alpha);

    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override { return true; }
    dispatch::HashedCharPtr getDispatchId() const override { return "blendLayer"; }

    int getBlendMode() const noexcept { return blendMode; }
    float getAlpha() const noexcept { return alpha; }

private:
    const float alpha;
    juce::Image blendSource;
    const int blendMode;
};

/** Draws a markdown renderer into its draw area. The creator changes the renderer and the
    area only while holding `lock`; perform holds it while drawing. */
class MarkdownAction : public ActionBase
{
public:
    explicit MarkdownAction (const MarkdownParser::StringWidthFunction& widthFunction);

    void perform (juce::Graphics& g) override;
    dispatch::HashedCharPtr getDispatchId() const override { return "renderMarkdown"; }

    juce::CriticalSection lock;
    MarkdownRenderer renderer;
    juce::Rectangle<float> area;
};

/** A cache of random noise images, one per (width, height, monochrome), shared by every
    handler of the process (the first handler makes it, the last one deletes it). Used from
    perform, on the painting (message) thread only; it takes no lock. Areas are limited to
    4096 pixels a side and the cache to maxNumMaps entries (the oldest goes first). */
class NoiseMapManager
{
public:
    static constexpr int maxNumMaps = 32;
    static constexpr int maxSide = 4096;

    struct NoiseMap
    {
        NoiseMap (juce::Rectangle<int> area, bool monochrome);

        const int width;
        const int height;
        juce::Image image;
        const bool monochrome;
    };

    /** The map for the area's size and mode, made (and appended) when missing. */
    NoiseMap* getNoiseMap (juce::Rectangle<int> area, bool monochrome);

    /** Draws noise over the area in black at alpha (clamped to 0..1); a scale other than 1
        uses a map of the scaled size stretched into the area. */
    void drawNoiseMap (juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome, float scale);

    int getNumMaps() const noexcept { return maps.size(); }

private:
    juce::OwnedArray<NoiseMap> maps;
};

/** The recorder of one script paint routine and the hand-over of its list to the painting
    component.

    Recording thread (the script thread for paint routines, or the message thread for
    look-and-feel functions; one thread at a time): addDrawAction, beginLayer /
    beginBlendLayer ... endLayer, post actions on getCurrentLayer, then one flush. The
    recording list and the layer stack are touched by that thread only and carry no lock.

    flush swaps the recording list with the shown list under a spin lock, clears what was
    shown before (on the recording thread) and the layer stack (open layers are closed and
    keep their contents), and triggers an asynchronous update: listeners hear
    newPaintActionsAvailable on the message thread, once for several flushes.

    Painting (message thread): an Iterator copies the shown list under the same spin lock
    (nothing else happens under it) and replays its own copy, which keeps every action
    alive until the replay ends whatever the recording thread does meanwhile.
*/
class Handler : public juce::AsyncUpdater,
                public ShaderErrorDisplay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void newPaintActionsAvailable (juce::uint64 unused) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** A snapshot of the shown list and its replay onto a juce::Graphics. */
    class Iterator
    {
    public:
        explicit Iterator (Handler* handler);

        ActionBase::Ptr getNextAction();
        bool wantsCachedImage() const;
        bool wantsToDrawOnParent() const;

        /** Replays the snapshot for component c: straight into g when no action wants a
            cached image, else through a main image at the physical scale (at most 4x) that
            covers only the part of c its parents and its window let show (a panel far
            larger than the window costs what the window shows), at most maxImageSide
            physical pixels a side. */
        void render (juce::Graphics& g, juce::Component* c);

        /** The part of c (its coordinates) that the cached images cover at scale s. */
        static juce::Rectangle<int> getCachedImageArea (juce::Component& c, float s, bool visiblePartOnly = true);

        int getNumActions() const noexcept { return actions.size(); }

    private:
        int index = 0;
        juce::ReferenceCountedArray<ActionBase> actions;
        juce::WeakReference<Handler> handler;
    };

    /** The largest scale offscreen images and the drawing transform use. */
    static constexpr float maxImageScale = 4.0f;

    /** The largest side, in physical pixels, of the images layers draw into. */
    static constexpr int maxImageSide = 8192;

    /** The size of the main image the last render with cached images made (painting thread). */
    juce::Rectangle<int> getLastCachedImageBounds() const noexcept { return lastCachedImageBounds; }

    Handler();
    ~Handler() override;

    // Recording thread
    void addDrawAction (ActionBase* a);
    void beginLayer (bool drawOnParent);
    bool beginBlendLayer (const juce::Identifier& blendMode, float alpha);
    void endLayer();
    ActionLayer::Ptr getCurrentLayer() const;
    void clearDrawActions();
    void flush();
    NoiseMapManager* getNoiseMapManager() { return &noiseMaps.get(); }

    // Message thread
    void addDrawActionListener (Listener* l);
    void removeDrawActionListener (Listener* l);
    void handleAsyncUpdate() override;

    // Painting thread
    void setGlobalBounds (juce::Rectangle<int> globalBounds, juce::Rectangle<int> topLevelBounds, float scaleFactor);
    juce::Rectangle<int> getGlobalBounds() const noexcept { return globalBounds; }
    juce::Rectangle<int> getTopLevelBounds() const noexcept { return topLevelBounds; }
    float getScaleFactor() const noexcept { return scaleFactor; }

    /** The number of actions the last flush delivered (takes the spin lock). */
    int getNumShownActions() const;

    // Shader compile errors (ShaderErrorDisplay): the shaders this panel drew keep their
    // latest error here; a change reaches the listeners as new paint actions, so the panel
    // paints the text over its drawing.

    /** Stores the shader's error (the empty text clears it). Any thread. */
    void showShaderCompileError (const juce::String& shaderName, const juce::String& errorText) override;

    /** Every stored error as "name: text" lines, in the order the shaders first failed. */
    juce::String getShaderErrorText() const;

private:
    bool renderingSnapshot = false;
    juce::Rectangle<int> lastCachedImageBounds;
    juce::SharedResourcePointer<NoiseMapManager> noiseMaps;
    juce::Rectangle<int> globalBounds;
    juce::Rectangle<int> topLevelBounds;
    float scaleFactor = 1.0f;
    juce::Array<juce::WeakReference<Listener>> listeners;
    mutable juce::SpinLock lock;
    juce::ReferenceCountedArray<ActionLayer> layerStack;
    juce::ReferenceCountedArray<ActionBase> shownActions;
    juce::ReferenceCountedArray<ActionBase> recordedActions;
    juce::StringPairArray shaderErrors; // under lock

    JUCE_DECLARE_WEAK_REFERENCEABLE (Handler)
};

} // namespace DrawActions
} // namespace quor
