/*
 * Puts a script's multipage dialog on screen and gives the script dialog its link to the multipage
 * library. An Environment object, registered at start-up and again by each wrapper, answers the
 * script side's requests for type names, property ids, data files and exports. The backdrop
 * follows the script dialog's visibility broadcasts: build() asks for a description, checks it,
 * fills the shared State with the script's values and callbacks and creates the dialog, and
 * close() deletes it. The backdrop holds the script dialog through a weak reference, so each use
 * looks it up again and does nothing once it is gone. The State outlives the single dialogs, and
 * its job thread is stopped in the destructor.
 */
#include "components/script_display/MultipageDialogWrapper.h"

#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/MultipageExport.h"
#include "components/multipage/PropertyIds.h"
#include "tools/platform/OutsideData.h"

namespace quor
{
namespace ScriptCreatedComponentWrappers
{

namespace
{
/** Data files bigger than this are refused before they are read. */
constexpr juce::int64 maxDataFileBytes = 64 << 20;

// Stateless, so one shared instance can serve all script dialogs. Failures come back as text in
// error with an empty var, or as a juce::Result, so the caller decides where to report them.
struct Environment : ScriptMultipageDialog::Environment
{
    juce::StringArray getElementTypes() const override
    {
        juce::StringArray names;

        for (auto& id : multipage::Factory::getTypeNames())
            names.add (id.toString());

        return names;
    }

    juce::var createPropertyIds() const override { return multipage::createPropertyIdObject(); }

    // Accepts two formats, told apart by the first four bytes, and returns the same kind of
    // description for both. An empty var comes with a filled error.
    juce::var readDataFile (const juce::File& file, juce::String& error) const override
    {
        juce::MemoryBlock bytes;

        // The limit is 64 << 20, that is 67,108,864 bytes.
        if (auto r = outside_data::readBytes (file, maxDataFileBytes, bytes); r.failed())
        {
            error = r.getErrorMessage();
            return {};
        }

        // The stream refers to the bytes without copying them (false), so the block has to stay
        // alive and unchanged while the stream is read.
        juce::MemoryInputStream in (bytes, false);
        juce::var description;

        // An export stream starts with its header marker; anything else must be description text.
        if (bytes.getSize() >= 4 && in.readInt() == multipage::export_markers::header)
        {
            // readInt() has moved the stream past the marker, and readMonolith() is given the
            // stream from its first byte.
            in.setPosition (0);

            if (auto r = multipage::readMonolith (in, description); r.failed())
            {
                error = r.getErrorMessage();
                return {};
            }
        }
        else
        {
            juce::String text;

            if (auto r = outside_data::toText (bytes.getData(), bytes.getSize(), text); r.failed())
            {
                error = r.getErrorMessage();
                return {};
            }

            if (auto r = multipage::DescriptionCheck::checkText (text, description); r.failed())
            {
                error = r.getErrorMessage();
                return {};
            }
        }

        // Runs for both formats, so a description from an export stream meets the same rules as
        // one from text.
        if (auto r = multipage::DescriptionCheck::check (description); r.failed())
        {
            error = r.getErrorMessage();
            return {};
        }

        return description;
    }

    // The check comes first, so a refused description writes nothing to out. The State is a
    // temporary one, made for this export, and does not touch the State of a dialog on screen.
    juce::Result writeMonolith (const juce::var& description, const juce::var& values, juce::OutputStream& out) const override
    {
        if (auto r = multipage::DescriptionCheck::check (description); r.failed())
            return r;

        multipage::State::Ptr s (new multipage::State (description));
        s->globalState = values;
        return multipage::exportMonolith (description, *s, out);
    }
};

Environment& getEnvironmentInstance()
{
    // Built on the first call, so it exists even when that call comes from the start-up
    // registration below, whatever the order in which other static objects are set up.
    static Environment e;
    return e;
}

/** Registers the environment when this library's wrappers are linked in. */
const bool environmentRegistered = [] { registerMultipageScriptEnvironment(); return true; }();
} // namespace

void registerMultipageScriptEnvironment()
{
    ScriptMultipageDialog::setEnvironment (&getEnvironmentInstance());
}

// Backdrop =======================================================================

MultipageBackdrop::MultipageBackdrop (ScriptMultipageDialog& d) : scriptDialog (&d)
{
    setInterceptsMouseClicks (true, true);
    d.setDisplayLink (this);

    // The last argument asks for no call with the current value. A dialog that is already visible
    // is therefore built by the wrapper's constructor, not from here.
    d.visibilityBroadcaster.addListener (static_cast<juce::Component&> (*this), [] (juce::Component& b, int value)
    {
        static_cast<MultipageBackdrop&> (b).handleVisibility (value);
    }, false);
}

MultipageBackdrop::~MultipageBackdrop()
{
    if (auto* d = dynamic_cast<ScriptMultipageDialog*> (scriptDialog.get()))
    {
        // The listener goes before close(), so no later broadcast can build a dialog on a backdrop
        // that is being destroyed. Clearing the link keeps the script dialog from calling a
        // deleted backdrop.
        d->visibilityBroadcaster.removeListener (static_cast<juce::Component&> (*this));
        d->setDisplayLink (nullptr);
    }

    close();

    // Comes after close(): the dialog works on this State and must be gone first.
    if (state != nullptr)
        state->stopJobThread();
}

void MultipageBackdrop::handleVisibility (int value)
{
    if (value == 1)
        build();
    else if (value == 0)
        close();
    else if (value == 2)
    {
        repaint();

        if (dialogComponent != nullptr)
            dialogComponent->refreshCurrentPage();
    }
}

void MultipageBackdrop::build()
{
    // The old dialog goes before anything can fail, so a refused description leaves an empty layer
    // and not an outdated dialog.
    close();

    auto* d = dynamic_cast<ScriptMultipageDialog*> (scriptDialog.get());

    if (d == nullptr)
        return;

    lastBuildError.clear();
    const auto description = d->createDialogDescription (lastBuildError);

    // An error from createDialogDescription() is kept as it is; the check runs when there was
    // none, so the first reason is the one reported.
    if (lastBuildError.isEmpty())
        if (auto r = multipage::DescriptionCheck::check (description); r.failed())
            lastBuildError = r.getErrorMessage();

    if (lastBuildError.isNotEmpty())
    {
        d->logToConsole ("The dialog was not built: " + lastBuildError);
        return;
    }

    // Made once and reused by later builds. The values and the page index are taken from the
    // script dialog again each time.
    if (state == nullptr)
        state = new multipage::State (juce::var());

    state->globalState = d->getStateValues();
    state->currentPageIndex = d->getCurrentPageIndex();

    juce::WeakReference<ScriptComponent> weakDialog (scriptDialog);

    for (auto* binding : d->getBindings())
    {
        const auto id = binding->id;

        // Captures the id and a weak reference, not the binding pointer. The binding is looked up
        // again on each call, so one that was removed or replaced since the build leaves no
        // dangling pointer; an unknown id returns an empty var.
        state->bindCallback (id, [weakDialog, id] (const juce::var::NativeFunctionArgs& args) -> juce::var
        {
            if (auto* sd = dynamic_cast<ScriptMultipageDialog*> (weakDialog.get()))
                for (auto* b : sd->getBindings())
                    if (b->id == id)
                        return (*b) (args);

            return {};
        });
    }

    dialogComponent = std::make_unique<multipage::Dialog> (description, *state);

    // The dialog can still refuse a description that passed the check. It is deleted before it is
    // ever added to the backdrop.
    if (dialogComponent->descriptionError.isNotEmpty())
    {
        lastBuildError = dialogComponent->descriptionError;
        d->logToConsole ("The dialog was not built: " + lastBuildError);
        dialogComponent.reset();
        return;
    }

    // Remembers the size the dialog chose for itself, before any layout by the backdrop; resized()
    // centres a rectangle of this size.
    dialogSize = dialogComponent->getLocalBounds();
    addAndMakeVisible (*dialogComponent);
    dialogComponent->toFront (false);

    dialogComponent->setFinishCallback ([weakDialog]
    {
        if (auto* sd = dynamic_cast<ScriptMultipageDialog*> (weakDialog.get()))
            sd->cancel();
    });

    dialogComponent->applyStyleSheet();
    dialogComponent->refreshCurrentPage();
    closeOnBackgroundClick = ! (bool) d->getPropertyValueAt (ScriptMultipageDialog::ConfirmClose);
    setVisible (true);
    // Called directly because the backdrop's own bounds may not have changed, in which case no
    // resize callback would place the new dialog.
    resized();
}

void MultipageBackdrop::close()
{
    if (dialogComponent == nullptr)
        return;

    // Deleting a component needs the message manager lock; on the message thread it is granted at
    // once.
    const juce::MessageManagerLock lock;
    dialogComponent.reset();
}

void MultipageBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (backdropAlpha));
}

void MultipageBackdrop::resized()
{
    if (dialogComponent != nullptr && getWidth() > 0 && getHeight() > 0)
        dialogComponent->setBounds (getLocalBounds().withSizeKeepingCentre (dialogSize.getWidth(), dialogSize.getHeight()));
}

void MultipageBackdrop::mouseDown (const juce::MouseEvent& e)
{
    // eventComponent is the component that was clicked, so a click that started in the dialog and
    // is passed on to this handler does not close it.
    if (e.eventComponent != this || ! closeOnBackgroundClick)
        return;

    if (auto* d = dynamic_cast<ScriptMultipageDialog*> (scriptDialog.get()))
        d->cancel();
}

void MultipageBackdrop::showModalPage (const juce::var& page, const juce::var& stateObject, std::function<void()> onFinish)
{
    if (dialogComponent == nullptr)
        return;

    multipage::Factory factory;
    auto info = factory.create (page);

    if (info == nullptr)
        return;

    info->stateObject = stateObject;
    // The lambda holds its own copy of onFinish, as the popup outlives this call. It reports
    // success whatever onFinish does.
    info->customCheck = [onFinish] (multipage::Dialog::PageBase*, const juce::var&)
    {
        if (onFinish)
            onFinish();

        return juce::Result::ok();
    };

    dialogComponent->showModalPopup (info);
}

void MultipageBackdrop::navigate (int pageIndex, bool submit)
{
    // The index is stored before the dialog is called, so navigate() and refreshCurrentPage() both
    // start from the new page.
    if (state != nullptr)
        state->currentPageIndex = pageIndex;

    if (dialogComponent == nullptr)
        return;

    if (submit)
        dialogComponent->navigate (true);
    else
        dialogComponent->refreshCurrentPage();
}

void MultipageBackdrop::elementPropertyChanged (const juce::var&, const juce::Identifier&)
{
    if (dialogComponent != nullptr)
        dialogComponent->refreshCurrentPage();
}

void MultipageBackdrop::elementValueChanged (const juce::var&)
{
    if (dialogComponent != nullptr)
        dialogComponent->refreshCurrentPage();
}

// Wrapper ========================================================================

MultipageDialogWrapper::MultipageDialogWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    registerMultipageScriptEnvironment();
    auto& d = *static_cast<ScriptMultipageDialog*> (getScriptComponent());
    auto backdrop = std::make_unique<MultipageBackdrop> (d);

    // The backdrop asked for no initial value, so a show() made earlier is caught up here. A last
    // value of 2 also builds, because there is no dialog yet to refresh.
    if (std::get<0> (d.visibilityBroadcaster.getLastValue()) != 0)
        backdrop->handleVisibility (1);

    // initAllProperties() returns at once while component is null, so the backdrop is handed over
    // first.
    component = std::move (backdrop);
    initAllProperties();
}

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
