#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "components/multipage/MultipageState.h"
#include "components/multipage/PropertyIds.h"
#include "tools/markdown/MarkdownStyleData.h"
#include "tools/markdown/SimpleMarkdownDisplay.h"
#include "tools/simple_css/HeaderContentFooter.h"

namespace quor::multipage
{

/** A host component that embeds dialogs beside a side tab; F5 in a dialog asks it to refresh. */
struct ComponentWithSideTab
{
    virtual ~ComponentWithSideTab() = default;
    virtual bool refreshSideTab() = 0;
};

/** The component that shows a multipage dialog: a style-sheet root with a header (title,
    subtitle, page progress), the page shown and a footer with Cancel, Previous and Next. It
    builds the element tree of the current page from its page infos, checks a page before it
    moves on, waits for background jobs, finishes through "onFinish" and its finish callback,
    and writes itself back to JSON.

    Message thread only, except runFinishCallbackOnMessageThread, which posts itself there
    through a weak reference when called from another thread. */
class Dialog : public simple_css::HeaderContentFooter,
               public PathFactory,
               public juce::ScrollBar::Listener,
               public DialogLink
{
public:
    class PageBase;
    class ModalPopup;
    class TabTraverser;

    using PropertyList = std::vector<std::pair<juce::Identifier, juce::var>>;
    using Creator = std::function<PageBase* (Dialog&, int, const juce::var&)>;
    using CheckFunction = std::function<juce::Result (PageBase*, const juce::var&)>;

    /** The record of the "LayoutData" object. */
    struct LayoutSettings
    {
        int dialogWidth = 800;
        int dialogHeight = 600;
        bool confirmClose = true;
        juce::String styleSheetName { "Dark" };
        juce::String additionalStyle;
        juce::String closeMessage { "Do you want to close this popup?" };
        bool useViewport = true;

        /** Reads the keys that are present; others keep their values. */
        void fromVar (const juce::var& layoutData);
        juce::var toVar() const;
    };

    /** The description of one element to build: its JSON object (shared), its type's creator
        and a few settings for the element it creates. */
    class PageInfo : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PageInfo>;

        /** The element, or null without a creator. The caller places it and refreshes it. */
        std::unique_ptr<PageBase> create (Dialog& dialog, int width) const;

        /** The property of the object, created when missing; a shared void value without an object. */
        juce::var& operator[] (const juce::Identifier& id);

        /** A child info of the type T built in code, with the pairs written into its object. */
        template <typename T>
        PageInfo& addChild (std::initializer_list<std::pair<juce::Identifier, juce::var>> pairs = {});

        bool useGlobalState = false;
        juce::var stateObject;
        juce::var data;
        Creator creator;
        juce::Array<Ptr> childItems;
        CheckFunction customCheck;
    };

    /** Forwards the style-sheet engine's resource requests to the State. */
    class DialogDataProvider : public simple_css::StyleSheet::Collection::DataProvider
    {
    public:
        explicit DialogDataProvider (Dialog& d) : dialog (d) {}
        juce::Font loadFont (const juce::String& fontName, const juce::String& url) override;
        juce::String importStyleSheet (const juce::String& url) override;
        juce::Image loadImage (const juce::String& imageURL) override;

        Dialog& dialog;
    };

    Dialog (const juce::var& description, State& state);
    ~Dialog() override;

    void setFinishCallback (const std::function<void()>& f) { finishCallback = f; }

    void applyStyleSheet();
    bool refreshCurrentPage();
    bool navigate (bool forward);
    void showModalPopup (PageInfo::Ptr info);
    void setCurrentErrorElement (PageBase* element);
    PageBase* getCurrentErrorElement() const;

    PageBase* findPageBaseForInfoObject (const juce::var& object);
    PageBase* findPageBaseForId (const juce::String& id);

    /** A deep copy of the description with "onValue" removed everywhere; the live objects keep it. */
    juce::var exportAsJSON() override;

    bool restart();
    juce::Result applyDescriptionChanges (const juce::var& description);

    /** Fills a page description with an editor of this dialog's own settings: three folded
        lists bound to "Properties", "LayoutData" and "StyleData" of the global state of the
        dialog that shows the page. The page's check writes the edited values into this dialog
        (properties, text and colour style, layout and style sheet) and always passes. */
    void fillPropertyEditor (PageInfo& page);
    void runFinishCallbackOnMessageThread() override;
    State::Job::Ptr getJob (const juce::var& elementDescription) const;

    static std::pair<juce::Font, juce::Colour> getDefaultFont (juce::Component& c);
    static juce::var getGlobalProperty (juce::Component& c, const juce::Identifier& id, const juce::var& defaultValue = {});
    static juce::var getOrCreateChild (juce::var& parent, const juce::Identifier& id);
    static juce::var parseCommaList (const juce::String& text);

    std::unique_ptr<juce::Component> createPlaceholderContent (const juce::var& object);
    void setStyleData (const MarkdownStyleData& d);

    State* getState() const { return state.get(); }
    juce::var getGlobalState() const { return state != nullptr ? state->globalState : juce::var(); }
    int getNumPages() const { return pages.size(); }
    PageBase* getCurrentPage() const { return currentPage.get(); }
    ModalPopup* getCurrentModalPopup() const { return currentModalPopup.get(); }

    /** Restyles the whole dialog with its collection (elements call it after class changes). */
    void restyle();

    /** Shows a problem of the whole dialog (an asset of its style sheet or its fonts that gives
        nothing): logged as "ERROR: " (type FileOperation) and drawn over the dialog's bottom
        edge until the dialog is rebuilt. At most maxShownProblems different texts are kept. */
    void showProblem (const juce::String& problem) override;
    const juce::StringArray& getShownProblems() const noexcept { return shownProblems; }
    static constexpr int maxShownProblems = 8;

    /** The strip the shown problems are drawn in (empty when there are none). */
    juce::Rectangle<int> getProblemArea() const;

    // juce::Component
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // CSSRootComponent
    simple_css::StyleSheet::Collection::DataProvider* createDataProvider() override { return new DialogDataProvider (*this); }

    // PathFactory: the icons of the dialog's buttons ("stop", "retry", "close", "help", "add", "edit").
    juce::Path createPath (const juce::String& name) override;

    // ScrollBar::Listener
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }

    // DialogLink
    void jobsStarted() override;
    void jobsFinished (bool navigateForward) override;
    void repaintDialog() override { repaint(); }

    /** Cancel: asks first when confirmClose is set, else ends at once. */
    void handleCancel();

    LayoutSettings layoutSettings;
    LambdaBroadcaster<int> pageIndexBroadcaster;

    struct PlaceholderCreator
    {
        juce::String name;
        std::function<std::unique_ptr<juce::Component> (Dialog&, const juce::var&)> creator;
    };

    juce::Array<PlaceholderCreator> placeholderCreators;
    bool restyleSuspended = false;
    juce::UndoManager undoManager { 30000, 30 };
    LambdaBroadcaster<bool> refreshBroadcaster;
    juce::var pageList;
    bool navigatingForward = true;
    juce::var properties;
    MarkdownStyleData styleData;
    juce::Array<PageInfo::Ptr> pages;
    juce::TextButton cancelButton { "Cancel" }, nextButton { "Next" }, prevButton { "Previous" };

    /** The message of the description check when the description was refused; empty otherwise. */
    juce::String descriptionError;

    /** The progress bar's text, "Step i / n". */
    juce::String getProgressText() const { return progressText; }
    double totalProgress = 0.0;

    /** True while a forward navigation checks the page (a check may then make folders). */
    bool isLeavingPage() const noexcept { return leavingPage; }

    /** How the finish callback is delayed after "Finish" (600 ms); tests may shorten it. */
    int finishDelayMilliseconds = 600;

private:
    void setStyleVariablesFromStyleData();
    MarkdownStyleData::FontLoader createFontLoader();
    void applyPrevVisibility();

    /** True from "Finish" or "Cancel" until the finish callback has run, while the page they
        ended the dialog on is shown: its window goes in that moment, and a second press of a
        button (a double click on "Finish", "Cancel" after it) is ignored. */
    bool hasEnded() const;
    void markEnded();

    juce::WeakReference<State> state;
    juce::StringArray shownProblems;
    std::unique_ptr<PageBase> currentPage;
    std::function<void()> finishCallback;
    juce::WeakReference<PageBase> currentErrorElement;
    std::unique_ptr<ModalPopup> currentModalPopup;
    juce::ProgressBar totalProgressBar { totalProgress };
    juce::String progressText;
    juce::var customIcons;
    bool leavingPage = false;
    int endedOnPage = -1; ///< the page index shown when the dialog ended (a page shown again clears "ended")
    bool ended = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dialog)
};

/** The base of every element: a styled flex box built from one JSON object of the description,
    with its value bound to a state object (undoable writes, one log line per change), "Class"
    and "Style" applied, an optional help button and popup, the page check with the ".error"
    marking, and the "Code" run on input events. Message thread. */
class Dialog::PageBase : public simple_css::FlexboxComponent
{
public:
    class HelpButton;
    class ModalHelp;

    struct VisibilityRecord
    {
        bool forceShown = true;
        bool hidden = false;
        bool keepsPlace = false;
    };

    PageBase (Dialog& owner, int width, const juce::var& description);
    ~PageBase() override;

    virtual void refreshContent() {}
    virtual PropertyList createDefaultProperties() const { return {}; }
    virtual void assignStateObject (const juce::var& newScope) { valueScope = newScope; }
    virtual void discardInitialValue() { startValue = juce::var(); }
    virtual bool hasPendingJob() const { return false; }
    virtual juce::Result checkState (const juce::var& globalState) = 0;
    virtual void refreshLook (bool) { repaint(); }

    juce::Result runCheck (const juce::var& globalState);
    juce::var readValue (const juce::var& defaultValue = {}) const;
    void storeValue (const juce::var& newValue);
    juce::String resolveValueText() const;
    juce::String expandProperty (const juce::Identifier& id) const;
    /** A text with every "$name" of the global state replaced by its value, longer names first. */
    juce::String expandText (juce::String text) const;
    /** The same substitution with the values of a given global-state object (any thread that may
        read it): "$" + a name of letters, digits and "_" becomes its value, expanded again up to
        maxExpansionDepth levels; a "$" that ends the text stays. */
    static juce::String expandVariables (const juce::var& globalState, juce::String text);
    static constexpr int maxExpansionDepth = 16;
    juce::StringArray getItemList() const;
    void initialiseBase();
    void fireValueEvent (const juce::String& eventType, juce::DynamicObject::Ptr scriptObject = nullptr);
    void toggleHelpPopup (const juce::String& text);

    /** Shows why an asset this element uses gives nothing: logged as "ERROR: " (type
        FileOperation), and at the element (its help popup, the dialog's error element). A popup
        already open stays. Empty does nothing. */
    void showAssetProblem (const juce::String& problem);
    void applyClassAndStyle (bool force);
    VisibilityRecord readVisibility() const;
    static juce::StringArray getVisibilityNames() { return { "Default", "Hidden", "Placeholder" }; }
    juce::var getTypeText() const;
    void setCheckFunctionIfEmpty (const CheckFunction& f);
    bool handlePropertyChange (const juce::Identifier& id);

    /** Applies a visibility record to a child in this box's layout. */
    void setChildVisibility (juce::Component& child, const VisibilityRecord& r);

    static bool callRecursive (juce::Component* root, const std::function<bool (PageBase*)>& f);

    const juce::Identifier& getElementId() const noexcept { return elementId; }
    const juce::var& getDescription() const noexcept { return description; }
    const juce::var& getValueScope() const noexcept { return valueScope; }
    Dialog& getOwnerDialog() const noexcept { return ownerDialog; }
    juce::Component* getOpenPopup() const { return openPopup.get(); }

    /** The selector of an element: "#" + id, or "div" without one. */
    static simple_css::Selector createSelector (const juce::var& description);

    struct EventHandler
    {
        juce::String eventName;
        juce::var function;
    };

    juce::Array<EventHandler> eventHandlers;
    CheckFunction extraCheck;

protected:
    juce::Identifier elementId;
    Dialog& ownerDialog;
    juce::var startValue;
    std::unique_ptr<HelpButton> helpToggle;
    juce::var valueScope;
    juce::var description;
    juce::JavascriptEngine* engineRef = nullptr;
    std::unique_ptr<juce::Component> openPopup;
    int lastStyleHash = 0;
    int lastClassHash = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PageBase)
};

/** The help button of an element: a shape button named "help" from the dialog's icons. */
class Dialog::PageBase::HelpButton : public QuorShapeButton
{
public:
    HelpButton (Dialog& d, const juce::String& text);
    juce::String helpText;
};

/** The popup that shows a markdown text (help, or a failure) below an element, with a close button. */
class Dialog::PageBase::ModalHelp : public simple_css::FlexboxComponent
{
public:
    ModalHelp (const juce::String& text, PageBase& element);

    SimpleMarkdownDisplay textDisplay;
    QuorShapeButton closeButton;
    juce::String text;
};

/** A page shown over the whole dialog with OK (runs the page's check) and Cancel. */
class Dialog::ModalPopup : public simple_css::FlexboxComponent
{
public:
    ModalPopup (Dialog& parent, PageInfo::Ptr info);
    ~ModalPopup() override;

    void showContent();
    void confirm();
    void dismiss();

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    Dialog& parentDialog;
    std::unique_ptr<PageBase> content;
    PageInfo::Ptr info;
    simple_css::FlexboxComponent panel;
    simple_css::FlexboxComponent bottomRow;
    simple_css::FlexboxViewport contentArea;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
};

/** The focus order of a dialog: every shown, enabled component that wants keyboard focus, in
    tree order, forwards and backwards. */
class Dialog::TabTraverser : public juce::ComponentTraverser
{
public:
    explicit TabTraverser (Dialog& d) : dialog (d) {}

    juce::Component* getDefaultComponent (juce::Component*) override { return &dialog; }
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

    Dialog& dialog;
};

/** The registry of element types by "Type": 41 names in a fixed order. Types whose element class
    is not built yet are listed without creator (an info for them creates nothing). */
class Factory : public PathFactory
{
public:
    Factory();

    juce::Path createPath (const juce::String&) override { return {}; }

    /** An info for the object, null without a "Type" text; an unregistered type gives an info
        without creator. */
    Dialog::PageInfo::Ptr create (const juce::var& object) const;

    juce::Array<juce::Identifier> getIdList() const;

    /** The creator of a type name, empty when it has none. */
    static Dialog::Creator getCreator (const juce::Identifier& typeId);

    /** Gives a listed type its creator (element families register theirs at start-up). */
    static void registerCreator (const juce::Identifier& typeId, Dialog::Creator c);

    /** The 41 type names in registration order. */
    static const juce::Array<juce::Identifier>& getTypeNames();

    struct Item
    {
        juce::Identifier typeId;
        Dialog::Creator creator;
    };

    juce::Array<Item> items;
};

/** The creator of an element class T (with a static getStaticId()). */
template <typename T>
Dialog::PageInfo& Dialog::PageInfo::addChild (std::initializer_list<std::pair<juce::Identifier, juce::var>> pairs)
{
    Ptr child (new PageInfo());
    auto* o = new juce::DynamicObject();
    o->setProperty (property_ids::Type, T::getStaticId().toString());

    for (const auto& [id, value] : pairs)
        o->setProperty (id, value);

    child->data = juce::var (o);
    child->creator = Factory::getCreator (T::getStaticId());
    childItems.add (child);
    return *child;
}

} // namespace quor::multipage
