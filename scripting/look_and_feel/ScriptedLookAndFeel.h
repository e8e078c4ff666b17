#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/GraphicsSources.h"
#include "scripting/graphics/LoadedImageList.h"
#include "tools/simple_css/StyleSheetCollection.h"
#include "tools/threading/ReadWriteSpinLock.h"
#include "tools/valuetree/PropertyChangeRelay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace quor::ScriptingObjects
{

/** "ScriptLookAndFeel": the script object through which an interface script replaces the
    drawing of widgets. It holds the draw functions registered by name ("drawRotarySlider",
    ...), a global font, images loaded under pretty names, an optional style sheet and the
    extra style-sheet variables, and one Graphics object per (widget, function name).

    It draws nothing itself: the look-and-feels that forward to it (Laf, LocalLaf; defined
    with the widgets) call callWithGraphics and callValueFunction while widgets paint.

    Global instance (Engine.createGlobalScriptLookAndFeel): at most one per main controller;
    it hands itself to the controller when it is made. Local instances
    (Content.createLocalLookAndFeel) are attached to components with setLocalLookAndFeel.

    Threads:
    - script methods: the thread that runs the script (under its script lock).
    - callWithGraphics / callValueFunction: the message thread, while widgets paint. A draw
      function runs only when its script engine is free: the call takes the render lock's
      read side without waiting and tries the processor's script lock; when either is held
      by another thread (a compile, a script callback), the previous drawing of that widget
      is replayed and the script is not called, so two threads never run one engine.
      When no earlier drawing exists, the call returns false (the caller draws its default).
      Either way the widget repaints once both locks are free again: the replayed picture
      does not show the change that asked for the paint. A StandInRecorder notes such draws
      for whoever takes a picture of the widgets meanwhile.
    - registered functions and the Graphics cache are guarded by spin locks; setting style
      sheets and destruction hold the render lock's write side (see setStyleSheetCode).
    - destruction: on the thread that drops the last counted reference (the script's thread
      at a recompile, often). It first waits for the uses that other threads hold through a
      SafeReference (the local looks' widgets painting); looks reach the object only so.
*/
class ScriptedLookAndFeel : public ConstScriptingObject,
                            public ControlledObject,
                            public LoadedImageSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedLookAndFeel>;

    class ObjectUse;

    /** A weak reference to an object for threads other than the one that drops its last
        counted reference: the script's thread destroys an object at a recompile while widgets
        on the message thread still draw through it, and JUCE's WeakReference does not survive
        that (its check and the destruction race). use() gives the object, or null once it is
        gone, and keeps it whole while the use lives: the destructor waits until every use
        taken before it has ended, and no use after that finds the object.

        Threads: any thread but the audio thread (a use holds a lock, blocking, which the
        destructor also takes). Uses nest on one thread. A copy refers to the same object.
        A use keeps the object whole, not counted: it takes a counted reference (a var of the
        object) only while the threads that could drop the last one are kept out, as the
        draws do (they call the script only under the script lock and the render lock's read
        side, which a compile or a callback that drops script values holds). */
    class SafeReference
    {
    public:
        SafeReference() = default;
        explicit SafeReference (ScriptedLookAndFeel* object);

        ObjectUse use() const;

    private:
        struct Guard;
        std::shared_ptr<Guard> guard;
        friend class ScriptedLookAndFeel;
    };

    /** The object while one call uses it, kept whole: by a counted reference (the controller's
        global object; its last release may then fall on this thread) or by a held
        SafeReference (a local object). Null when there is no object. Move-only; hold it for
        one call, never across message-loop turns. */
    class ObjectUse
    {
    public:
        ObjectUse() = default;
        explicit ObjectUse (Ptr counted) noexcept;
        ObjectUse (ObjectUse&& other) noexcept;
        ObjectUse& operator= (ObjectUse&& other) noexcept;
        ~ObjectUse();

        ScriptedLookAndFeel* get() const noexcept { return object; }
        ScriptedLookAndFeel* operator->() const noexcept { return object; }
        explicit operator bool() const noexcept { return object != nullptr; }
        bool operator== (std::nullptr_t) const noexcept { return object == nullptr; }
        bool operator!= (std::nullptr_t) const noexcept { return object != nullptr; }

    private:
        friend class SafeReference;
        void release() noexcept;

        Ptr counted;
        std::shared_ptr<SafeReference::Guard> held; // locked while set
        ScriptedLookAndFeel* object = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ObjectUse)
    };

    /** The interface of every scripted look-and-feel: components test a look-and-feel for
        it to find out whether it is scripted. */
    class LafBase
    {
    public:
        virtual ~LafBase() = default;

        /** The script look-and-feel object it draws through, kept whole while the returned
            use lives, or null. */
        virtual ObjectUse getLookAndFeelObject() = 0;
    };

    /** The forwarding look-and-feel of a main controller and its local form (defined in
        components/look_and_feel/ForwardingLookAndFeel.h). */
    class Laf;
    class LocalLaf;

    /** The style-sheet look-and-feel of one widget whose local object has style-sheet code
        (defined in components/look_and_feel/ScriptedStyleSheetLookAndFeel.h). */
    class CSSLaf;

    ScriptedLookAndFeel (ScriptObjectOwner* owner, bool isGlobal);
    ~ScriptedLookAndFeel() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    /** The 55 draw-function names in the order the code editor offers them. */
    static juce::StringArray getAllFunctionNames();

    /** The main controller's global script look-and-feel object, or null. */
    static Ptr getGlobalObject (MainController* mc);

    // Script methods ================================================================

    void registerFunction (const juce::var& functionName, const juce::var& function);
    void setGlobalFont (const juce::String& fontName, double fontSize);
    void loadImage (const juce::String& imageFile, const juce::String& prettyName);
    void unloadAllImages();
    bool isImageLoaded (const juce::String& prettyName) const;
    void setInlineStyleSheet (const juce::String& cssCode);
    /** The embedded ".css" file as the style sheet: one that is not there is the empty sheet;
        one the project could not read is the empty sheet too, with "Style sheet <file> can't be
        read: <why>" in the script's console. */
    void setStyleSheet (const juce::String& fileName);
    void setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type);

    // What the forwarding look-and-feels use (message thread) =======================

    /** True when a callable function is registered under the name. */
    bool isFunctionDefined (const juce::Identifier& functionName) const;

    /** Calls the draw function with the Graphics object of (component, name) and the
        property object, then replays that object's recording into g (for the component, or
        action by action without one). False when nothing was drawn: no callable function,
        or an earlier script error of this object (the caller then draws its default). */
    bool callWithGraphics (juce::Graphics& g, const juce::Identifier& functionName, juce::var propertyObject,
                           juce::Component* component);

    /** Calls a value function with one argument; void when none is registered, when the
        function raised an error or when its script engine is busy on another thread. */
    juce::var callValueFunction (const juce::Identifier& functionName, const juce::var& argument);

    juce::Font getGlobalFont() const;
    juce::Image getLoadedImage (const juce::String& prettyName) const override;

    bool isGlobal() const noexcept { return global; }
    juce::String getStyleSheetCode() const;
    juce::String getStyleSheetName() const;

    /** True when the object has non-empty style-sheet code. */
    bool usesStyleSheet() const;

    /** The parsed sheets as they are now (a copy of the list; the sheets are shared). */
    simple_css::StyleSheet::List getStyleSheetList() const;
    juce::ValueTree getAdditionalProperties() const { return additionalProperties; }
    /** Where the widgets' style-sheet looks listen to those properties (scripts write them
        while interfaces open and close). */
    const valuetree::PropertyChangeRelay::Ptr& getAdditionalPropertiesRelay() const noexcept { return additionalPropertiesRelay; }

    /** The message of the script error that switched this object to default drawing. */
    juce::String getLastError() const;

    /** Graphics objects cached for (component, function name) pairs now. */
    int getNumCachedGraphics() const;

    /** The actions of the picture last recorded for (component, name), which a draw replays
        while the engine is busy; 0 when none was recorded, -1 when the pair never drew. */
    int getNumRecordedActions (juce::Component* c, const juce::Identifier& functionName) const;

    /** How often a widget waiting for a free engine checks again (see callWithGraphics). */
    static constexpr int repaintPollMilliseconds = 30;

    /** Notes the draws that met a busy engine while one of its scopes lives: a picture taken
        meanwhile of widgets these objects draw (a snapshot of an interface) holds stand-ins
        (an older picture or the caller's default), not what the widgets show once they paint
        again. The taker asks areEnginesFree now and then (every repaintPollMilliseconds,
        say) and takes its picture again once it is true. Message thread only. */
    class StandInRecorder
    {
    public:
        StandInRecorder() = default;

        /** While it lives, the draws of every scripted look-and-feel on this thread that meet
            a busy engine are noted in the recorder. Scopes nest; the innermost one notes. */
        class Scope
        {
        public:
            explicit Scope (StandInRecorder& r);
            ~Scope();

        private:
            StandInRecorder* const previous;
            JUCE_DECLARE_NON_COPYABLE (Scope)
        };

        /** True when a draw met a busy engine since the last clear. */
        bool hadStandIns() const noexcept { return ! objects.empty(); }

        /** True once the engine of every object noted is free (both of its locks tried without
            waiting); an object deleted meanwhile counts as free. True when none was noted. */
        bool areEnginesFree() const;

        void clear() { objects.clear(); }

    private:
        friend class ScriptedLookAndFeel;
        void note (ScriptedLookAndFeel* laf);

        std::vector<SafeReference> objects;

        JUCE_DECLARE_NON_COPYABLE (StandInRecorder)
    };

    // Debugger: one child per registered function.
    int getNumChildElements() const override;
    DebugInformationBase* getChildElement (int index) override;

private:
    juce::var getFunction (const juce::Identifier& name) const;
    GraphicsObject* getGraphicsFor (juce::Component* c, const juce::Identifier& functionName);
    void setStyleSheetCode (const juce::String& code);
    void copyComponentProperties (juce::var& propertyObject, juce::Component* c) const;
    ReadWriteSpinLock* getRenderLock() const;
    juce::CriticalSection* getScriptLock() const;

    /** Both locks a draw needs could be had now (tried without waiting, then released). */
    bool isEngineFree() const;

    /** Message thread: repaints the widget once isEngineFree, checked every
        repaintPollMilliseconds; one check runs for all waiting widgets. */
    void repaintWhenEngineIsFree (juce::Component* c);
    void pollForRepaint();

    struct CacheEntry
    {
        juce::ReferenceCountedObjectPtr<GraphicsObject> graphics;
        juce::Identifier functionName;
        juce::WeakReference<juce::Component> component; // kept weakly; dead entries are dropped
        bool hasComponent = false;
    };

    mutable juce::SpinLock dataLock; // functions, font, last error, style-sheet code and name
    juce::Font globalFont { 14.0f };
    juce::String styleSheetCode, styleSheetName;
    simple_css::StyleSheet::Collection styleSheets;
    juce::var functions { new juce::DynamicObject() };
    const bool global;
    LoadedImageList images;
    juce::String lastError;
    juce::ValueTree additionalProperties { "additionalProperties" };
    valuetree::PropertyChangeRelay::Ptr additionalPropertiesRelay { std::make_shared<valuetree::PropertyChangeRelay> (additionalProperties) };

    mutable juce::SpinLock cacheLock;
    juce::Array<CacheEntry> graphicsCache;

    std::vector<juce::Component::SafePointer<juce::Component>> waitingForRepaint; // message thread only
    bool repaintPollPending = false;                                               // message thread only

    // What every SafeReference to this object shares; cleared first in the destructor.
    const std::shared_ptr<SafeReference::Guard> guard;
};

} // namespace quor::ScriptingObjects
