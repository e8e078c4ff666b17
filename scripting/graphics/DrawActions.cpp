/*
 * Turns a recorded list of drawing steps into pixels. The Handler gathers actions, nested through
 * its layer stack, and flush swaps them into the shown list, from which an Iterator copies its own
 * list and replays it. Replay goes straight into the given context unless an action wants an
 * image; then it goes through a main image, with each such action told its scale, origin and
 * images before it performs. Layers pass these on to their children and run post effects on the
 * finished pixels. The spin lock guards the shown list and the shader errors, which other threads
 * may touch.
 */
#include "scripting/graphics/DrawActions.h"

#include "scripting/graphics/ImageBlend.h"
#include "scripting/graphics/ImageEffects.h"

namespace quor
{

namespace DrawActions
{

const juce::Array<juce::Identifier>& getBlendModeNames()
{
    // The index in this list is the mode that a BlendingLayer stores and hands to applyBlend, so
    // the order matters as much as the names: "Multiply" is mode 3.
    static const juce::Array<juce::Identifier> names {
        "Normal", "Lighten", "Darken", "Multiply", "Average", "Add", "Subtract", "Difference", "Negation",
        "Screen", "Exclusion", "Overlay", "SoftLight", "HardLight", "ColorDodge", "ColorBurn", "LinearDodge",
        "LinearBurn", "LinearLight", "VividLight", "PinLight", "HardMix", "Reflect", "Glow", "Phoenix"
    };
    return names;
}

//==============================================================================
ActionBase::~ActionBase()
{
    masterReference.clear();
}

void ActionBase::setCachedImage (juce::Image& newActionImage, juce::Image& newMainImage)
{
    // juce::Image is a shared handle, so the stored members refer to the caller's pixels: what an
    // action draws into actionImage shows up in the caller's image without being handed back.
    actionImage = newActionImage;
    mainImage = newMainImage;
}

//==============================================================================
ActionLayer::ActionLayer (bool shouldDrawOnParent) : drawOnParent (shouldDrawOnParent) {}

bool ActionLayer::wantsCachedImage() const
{
    // Post effects work on finished pixels, so one is enough to need an image. Without any, the
    // answer comes from the children, through nested layers as well.
    if (! postActions.isEmpty())
        return true;

    for (auto* c : children)
        if (c->wantsCachedImage())
            return true;

    return false;
}

void ActionLayer::setCachedImage (juce::Image& newActionImage, juce::Image& newMainImage)
{
    ActionBase::setCachedImage (newActionImage, newMainImage);

    // Children get this layer's image in both roles, so what a child sees as the main image is the
    // layer's picture and not the panel's.
    for (auto* c : children)
        c->setCachedImage (actionImage, actionImage);
}

void ActionLayer::setScaleFactor (float newScaleFactor)
{
    ActionBase::setScaleFactor (newScaleFactor);

    for (auto* c : children)
        c->setScaleFactor (newScaleFactor);
}

void ActionLayer::setImageOrigin (juce::Point<int> newOrigin)
{
    ActionBase::setImageOrigin (newOrigin);

    for (auto* c : children)
        c->setImageOrigin (newOrigin);
}

void ActionLayer::performChildrenAndPostActions (juce::Graphics& g)
{
    for (auto* c : children)
        c->perform (g);

    // The action image is null until setCachedImage has run, and without pixels the effects have
    // nothing to work on.
    if (postActions.isEmpty() || ! actionImage.isValid())
        return;

    int numWithScratch = 0;

    for (auto* p : postActions)
        numWithScratch += p->needsScratchImage() ? 1 : 0;

    // The list only ever grows: with three effects of which two need a scratch image, the first
    // paint adds two null images and later paints add none.
    while (scratchImages.size() < numWithScratch)
        scratchImages.add (juce::Image());

    ImageEffects::LayerRenderer r (scratchImages, actionImage, scaleFactor, imageOrigin);

    for (auto* p : postActions)
        p->perform (r);
}

void ActionLayer::perform (juce::Graphics& g)
{
    performChildrenAndPostActions (g);
}

//==============================================================================
BlendingLayer::BlendingLayer (int mode, float alphaToUse)
    : ActionLayer (true), alpha (alphaToUse), blendMode (mode)
{
}

void BlendingLayer::perform (juce::Graphics&)
{
    // Keeps a handle to the destination, because the setCachedImage call below replaces
    // actionImage with the blend source. Without it the blend would have no target left.
    auto target = actionImage;

    if (! target.isValid())
        return;

    // Starts fully transparent at each perform, so nothing from the previous paint is blended
    // again.
    blendSource = juce::Image (juce::Image::ARGB, target.getWidth(), target.getHeight(), true);

    for (auto* c : children)
        if (c->wantsCachedImage())
            c->setCachedImage (blendSource, target);

    // From here actionImage is the blend source for this layer and its children, so the layer's
    // own post effects change the source before it is blended.
    ActionLayer::setCachedImage (blendSource, target);

    {
        // The context lives in its own scope so that drawing has ended before applyBlend reads the
        // pixels.
        juce::Graphics g (blendSource);
        // Maps component coordinates to image pixels: with origin (100, 50) and scale 2, the point
        // (110, 60) moves to (10, 10) and lands on pixel (20, 20).
        g.addTransform (juce::AffineTransform::translation ((float) -imageOrigin.x, (float) -imageOrigin.y).scaled (scaleFactor));
        performChildrenAndPostActions (g);
    }

    ImageEffects::applyBlend (target, blendSource, blendMode, alpha, {});
}

//==============================================================================
MarkdownAction::MarkdownAction (const MarkdownParser::StringWidthFunction& widthFunction)
    : renderer ({}, widthFunction)
{
}

void MarkdownAction::perform (juce::Graphics& g)
{
    const juce::ScopedLock sl (lock);
    renderer.draw (g, area, {});
}

//==============================================================================
NoiseMapManager::NoiseMap::NoiseMap (juce::Rectangle<int> area, bool isMonochrome)
    : width (area.getWidth()), height (area.getHeight()), image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), false),
      monochrome (isMonochrome)
{
    juce::Random r;
    r.setSeedRandomly();
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    // Monochrome pixels are opaque greys. The other mode takes all 32 bits at random, so its alpha
    // varies too.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.setPixelColour (x, y, monochrome ? juce::Colours::white.withBrightness (r.nextFloat())
                                                  : juce::Colour ((juce::uint32) r.nextInt()));
}

// The cache owns the returned map, and a later call that has to make room may delete it, so use
// the pointer at once and don't keep it.
NoiseMapManager::NoiseMap* NoiseMapManager::getNoiseMap (juce::Rectangle<int> area, bool monochrome)
{
    area.setSize (juce::jlimit (0, maxSide, area.getWidth()), juce::jlimit (0, maxSide, area.getHeight()));

    for (auto* m : maps)
        if (m->width == area.getWidth() && m->height == area.getHeight() && m->monochrome == monochrome)
            return m;

    // Evicts by age of creation, not by last use: a hit above does not move a map back in the
    // list.
    if (maps.size() >= maxNumMaps)
        maps.remove (0);

    return maps.add (new NoiseMap (area, monochrome));
}

void NoiseMapManager::drawNoiseMap (juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome, float scale)
{
    if (area.isEmpty() || ! std::isfinite (scale) || scale <= 0.0f)
        return;

    // An area of 200 x 100 at scale 2 takes a map of 400 x 200, which is then stretched back into
    // the 200 x 100 area.
    auto* map = scale != 1.0f ? getNoiseMap (area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt(), monochrome)
                              : getNoiseMap (area, monochrome);

    const juce::Graphics::ScopedSaveState ss (g);
    // Only the alpha of this colour matters, as images are drawn with the context's current
    // opacity: alpha 0.2 becomes 51 of 255.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f)));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (scale == 1.0f)
        g.drawImageAt (map->image, area.getX(), area.getY());
    else
        g.drawImage (map->image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
Handler::Iterator::Iterator (Handler* h) : handler (h)
{
    if (h == nullptr)
        return;

    juce::ReferenceCountedArray<ActionBase> copy;
    // Reserves the room before locking, to keep allocation out of the spin lock.
    // getNumShownActions takes the same lock, which is not re-entrant, so it must not be called
    // inside the scope below.
    copy.ensureStorageAllocated (h->getNumShownActions());

    {
        const juce::SpinLock::ScopedLockType sl (h->lock);

        for (auto* a : h->shownActions)
            copy.add (a); // room was reserved above; only a list that grew meanwhile allocates
    }

    actions.swapWith (copy);
}

ActionBase::Ptr Handler::Iterator::getNextAction()
{
    // Returns null at the end. The index serves this method only; render goes through the whole
    // list whatever has been stepped over.
    return index < actions.size() ? actions[index++] : nullptr;
}

bool Handler::Iterator::wantsCachedImage() const
{
    for (auto* a : actions)
        if (a != nullptr && a->wantsCachedImage())
            return true;

    return false;
}

bool Handler::Iterator::wantsToDrawOnParent() const
{
    for (auto* a : actions)
        if (a != nullptr && a->wantsToDrawOnParent())
            return true;

    return false;
}

void Handler::Iterator::render (juce::Graphics& g, juce::Component* c)
{
    auto* h = handler.get();

    // The flag is set while the parent's snapshot is taken below. If that snapshot paints this
    // panel again, the nested call ends here, which prevents endless recursion and keeps the
    // panel's own drawing out of its background.
    if (h == nullptr || c == nullptr || h->renderingSnapshot)
        return;

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Images, snapshots, action scale and transform all use one scale, at most 4x.
    const auto l = juce::jmin (s, maxImageScale);

    auto* top = c->getTopLevelComponent();
    const auto inTop = top->getLocalArea (c, c->getLocalBounds());
    // The reported bounds use the uncapped scale s, unlike the images, which use l: a panel at
    // (10, 20) of 100 x 50 points at scale 2 gives (20, 40, 200, 100).
    h->setGlobalBounds (inTop.toFloat().transformedBy (juce::AffineTransform::scale (s)).toNearestInt(), top->getLocalBounds(), s);

    if (! wantsCachedImage())
    {
        for (auto* a : actions)
            if (a != nullptr)
                a->perform (g);

        return;
    }

    juce::Image mainImage;
    auto* parent = c->getParentComponent();

    // Only the part that can show is drawn through images: a panel of 4000 x 4000 points in
    // a window of 800 x 500 gets images of the window's part, not of the panel.
    // (A transformed component keeps images of its whole size, within the cap.)
    const auto area = c->isTransformed() ? getCachedImageArea (*c, l, false) : getCachedImageArea (*c, l);

    if (area.isEmpty())
        return;

    const auto origin = area.getPosition();

    // What lies behind is fetched only if an action draws on it and the component lets it show;
    // otherwise the main image starts empty.
    if (! c->isOpaque() && parent != nullptr && wantsToDrawOnParent())
    {
        const auto wasRendering = h->renderingSnapshot;
        h->renderingSnapshot = true;
        auto inParent = area + c->getPosition();

        if (c->isTransformed())
            inParent = c->getBoundsInParent().transformedBy (c->getTransform());

        mainImage = parent->createComponentSnapshot (inParent.getIntersection (parent->getLocalBounds()), true, l);
        h->renderingSnapshot = wasRendering;
    }
    else
    {
        // Fractions of a pixel are cut off, with at least one pixel left: 101 points at scale 1.5
        // give 151 pixels.
        mainImage = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) ((float) area.getWidth() * l)),
                                 juce::jmax (1, (int) ((float) area.getHeight() * l)), true);
    }

    if (! mainImage.isValid())
        return;

    h->lastCachedImageBounds = mainImage.getBounds();

    {
        juce::Graphics mg (mainImage);
        mg.addTransform (juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y).scaled (l));

        for (auto* a : actions)
        {
            if (a == nullptr)
                continue;

            if (! a->wantsCachedImage())
            {
                // Drawn directly into the main image in list order, so it covers earlier actions
                // and is covered by later ones.
                a->perform (mg);
                continue;
            }

            const auto onParent = a->wantsToDrawOnParent();
            // For an action on the parent this is the same pixel data as the main image, not a
            // copy, so its drawing needs no merging afterwards.
            auto actionImage = onParent ? mainImage : juce::Image (mainImage.getFormat(), mainImage.getWidth(), mainImage.getHeight(), true);

            {
                juce::Graphics ag (actionImage);
                ag.addTransform (juce::AffineTransform::translation ((float) -origin.x * l, (float) -origin.y * l));
                // Scale, origin and images must be set before perform: a BlendingLayer places its
                // source by the first two and returns at once without a valid action image.
                a->setScaleFactor (l);
                a->setImageOrigin (origin);
                a->setCachedImage (actionImage, mainImage);
                a->perform (ag);
            }

            // The action image lies at the main image's pixels: drawn without mg's transform.
            if (! onParent && actionImage.isValid() && ! mg.isClipEmpty())
                mg.drawImageTransformed (actionImage, juce::AffineTransform::scale (1.0f / l).translated ((float) origin.x, (float) origin.y));
        }
    }

    // The inverse of the mapping used for drawing: with scale 2 and origin (100, 50), pixel (20,
    // 20) goes back to the component point (110, 60).
    if (! g.isClipEmpty())
        g.drawImageTransformed (mainImage, juce::AffineTransform::scale (1.0f / l).translated ((float) origin.x, (float) origin.y));
}

juce::Rectangle<int> Handler::Iterator::getCachedImageArea (juce::Component& c, float s, bool visiblePartOnly)
{
    auto area = c.getLocalBounds();

    // What the parents (viewports, the window) leave of the component, as one rectangle. A
    // component in no parent (a snapshot of it) shows whole, within the cap.
    if (visiblePartOnly && c.getParentComponent() != nullptr)
    {
        for (auto* p = c.getParentComponent(); p != nullptr && ! area.isEmpty(); p = p->getParentComponent())
            area = area.getIntersection (c.getLocalArea (p, p->getLocalBounds()));
    }

    // Converts the pixel limit to component units: at scale 4 a side may have 2048 points. Scales
    // below 1 count as 1, so the limit never exceeds 8192 points.
    const auto maxSide = (int) ((float) maxImageSide / juce::jmax (1.0f, s));
    // The position stays, so an area that is too large loses its right and bottom parts.
    return area.withSize (juce::jmin (area.getWidth(), maxSide), juce::jmin (area.getHeight(), maxSide));
}

//==============================================================================
Handler::Handler() = default;

Handler::~Handler()
{
    // A pending update must not reach a handler whose members are being destroyed. Clearing the
    // weak references then makes render return early in any Iterator that outlives the handler.
    cancelPendingUpdate();
    masterReference.clear();
}

void Handler::addDrawAction (ActionBase* a)
{
    if (! layerStack.isEmpty() && layerStack.getLast() != nullptr)
        layerStack.getLast()->addDrawAction (a);
    else
        recordedActions.add (a);
}

void Handler::beginLayer (bool drawOnParent)
{
    ActionLayer::Ptr l = new ActionLayer (drawOnParent);
    // Must come before the push: addDrawAction adds to the last layer on the stack, so in the
    // other order the layer would become its own child.
    addDrawAction (l.get());
    layerStack.add (l);
}

bool Handler::beginBlendLayer (const juce::Identifier& blendMode, float alpha)
{
    const auto index = getBlendModeNames().indexOf (blendMode);

    // An unknown name opens no layer, so the caller must not match a false result with endLayer,
    // which would close an enclosing layer instead.
    if (index < 0)
        return false;

    ActionLayer::Ptr l = new BlendingLayer (index, alpha);
    addDrawAction (l.get());
    layerStack.add (l);
    return true;
}

void Handler::endLayer()
{
    if (! layerStack.isEmpty())
        layerStack.removeLast();
}

ActionLayer::Ptr Handler::getCurrentLayer() const
{
    return layerStack.isEmpty() ? nullptr : layerStack.getLast();
}

void Handler::clearDrawActions()
{
    // Drops only what is being recorded; the shown list stays until the next flush.
    recordedActions.clear();
}

void Handler::flush()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // Swapping moves no single action, so the lock is held briefly and an Iterator copies
        // either the whole old list or the whole new one.
        shownActions.swapWith (recordedActions);
    }

    // The previous shown list is released here, on the recording thread, outside the lock.
    recordedActions.clear();
    layerStack.clear();
    triggerAsyncUpdate();
}

int Handler::getNumShownActions() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return shownActions.size();
}

void Handler::showShaderCompileError (const juce::String& shaderName, const juce::String& errorText)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        // The array compares its keys without regard to case, so names that differ only in case
        // share one entry.
        const auto had = shaderErrors.containsKey (shaderName);

        if (errorText.isEmpty())
        {
            if (! had)
                return;

            shaderErrors.remove (juce::StringRef (shaderName));
        }
        else
        {
            // An unchanged error triggers no update. Otherwise a shader reporting the same text at
            // each paint would keep asking for another paint.
            if (had && shaderErrors[shaderName] == errorText)
                return;

            shaderErrors.set (shaderName, errorText);
        }
    }

    triggerAsyncUpdate();
}

juce::String Handler::getShaderErrorText() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    juce::StringArray lines;

    const auto& names = shaderErrors.getAllKeys();
    const auto& texts = shaderErrors.getAllValues();

    // Each line of a text gets the name in front: the two lines "a" and "b" stored for "blur"
    // become "blur: a" and "blur: b".
    for (int i = 0; i < names.size(); ++i)
        for (const auto& line : juce::StringArray::fromLines (texts[i]))
            lines.add (names[i] + ": " + line);

    return lines.joinIntoString ("\n");
}

void Handler::addDrawActionListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void Handler::removeDrawActionListener (Listener* l)
{
    // Runs backwards because a removal shifts the entries after it.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void Handler::handleAsyncUpdate()
{
    // The size is read again at each turn, as a callback may change the list. A deleted listener
    // leaves a null weak reference, which is skipped.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->newPaintActionsAvailable (0);
}

void Handler::setGlobalBounds (juce::Rectangle<int> global, juce::Rectangle<int> topLevel, float scale)
{
    globalBounds = global;
    topLevelBounds = topLevel;
    scaleFactor = scale;
}

} // namespace DrawActions
} // namespace quor
