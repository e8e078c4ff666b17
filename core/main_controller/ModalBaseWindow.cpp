/*
 * Shows one dialog at a time inside a window component, optionally over a dimming backdrop, and
 * takes it down again. A dialog finds its window by walking up the parent components, then hands
 * itself over; from then on the window owns it. Closing takes the same walk in reverse, from the
 * dialog up to the window, which deletes it. A backdrop click reaches the same teardown through a
 * queued message.
 */
#include "core/main_controller/ModalBaseWindow.h"

namespace quor
{

ModalBaseWindow::DarkBackdrop::DarkBackdrop (ModalBaseWindow& window, juce::Component& windowComponent, bool closeOnClick)
    : juce::ComponentMovementWatcher (&windowComponent),
      owner (window),
      watched (windowComponent),
      closeOnBackdropClick (closeOnClick)
{
}

void ModalBaseWindow::DarkBackdrop::paint (juce::Graphics& g)
{
    // Alpha 0xaa is 170 of 255, so about a third of the window still shows through.
    g.fillAll (juce::Colour (0xaa161616));
}

void ModalBaseWindow::DarkBackdrop::mouseDown (const juce::MouseEvent&)
{
    if (! closeOnBackdropClick)
        return;

    // The teardown deletes this backdrop, so it must not run inside the backdrop's own mouse
    // callback. The weak reference covers a window that is destroyed before the queued call runs.
    juce::WeakReference<ModalBaseWindow> window (&owner);

    juce::MessageManager::callAsync ([window]
    {
        if (auto* w = window.get())
            w->clearModalComponent();
    });
}

void ModalBaseWindow::DarkBackdrop::componentMovedOrResized (bool, bool wasResized)
{
    if (! wasResized)
        return;

    setSize (watched.getWidth(), watched.getHeight());

    if (auto* m = owner.getModalComponent())
        m->centreWithSize (m->getWidth(), m->getHeight());
}

ModalBaseWindow::ModalBaseWindow() = default;

ModalBaseWindow::~ModalBaseWindow()
{
    shadower.reset();
    backdrop.reset();
    modalComponent.reset();
    masterReference.clear();
}

juce::Component* ModalBaseWindow::getMainComponent()
{
    return dynamic_cast<juce::Component*> (this);
}

void ModalBaseWindow::setModalComponent (juce::Component* component)
{
    // Owned from the first line, so a dialog that finds no main component is deleted on the early
    // return.
    std::unique_ptr<juce::Component> newComponent (component);

    if (modalComponent != nullptr)
    {
        shadower.reset();
        modalComponent.reset();
    }

    auto* main = getMainComponent();

    if (newComponent == nullptr || main == nullptr)
        return;

    shadower = std::make_unique<juce::DropShadower> (shadow);
    modalComponent = std::move (newComponent);

    if (auto* q = dynamic_cast<QuasiModalComponent*> (modalComponent.get()); backdrop == nullptr && q != nullptr && q->useDarkBackdrop)
    {
        backdrop = std::make_unique<DarkBackdrop> (*this, *main, q->closeOnBackdropClick);
        main->addAndMakeVisible (*backdrop);
        backdrop->setBounds (0, 0, main->getWidth(), main->getHeight());
        backdrop->toFront (false);
    }

    // Added after the backdrop so that it lies in front. A 300 x 200 dialog in an 800 x 600 window
    // lands at (250, 200).
    main->addAndMakeVisible (*modalComponent);
    modalComponent->centreWithSize (modalComponent->getWidth(), modalComponent->getHeight());
    shadower->setOwner (modalComponent.get());
}

void ModalBaseWindow::clearModalComponent()
{
    backdrop.reset();
    shadower.reset();
    modalComponent.reset();
}

void QuasiModalComponent::showOnModalBaseWindow (juce::Component* componentInsideWindow)
{
    auto* self = dynamic_cast<juce::Component*> (this);

    for (auto* c = componentInsideWindow; c != nullptr && self != nullptr; c = c->getParentComponent())
    {
        if (auto* window = dynamic_cast<ModalBaseWindow*> (c))
        {
            self->setWantsKeyboardFocus (true);
            window->setModalComponent (self);
            isQuasiModal = true;
            self->grabKeyboardFocus();
            return;
        }
    }
}

void QuasiModalComponent::closeQuasiModal()
{
    auto* self = dynamic_cast<juce::Component*> (this);

    if (self == nullptr)
        return;

    // The flag decides who deletes: a window's unique_ptr holds a quasi-modal dialog, so deleting
    // it here too would free it twice.
    if (isQuasiModal)
    {
        for (auto* c = self->getParentComponent(); c != nullptr; c = c->getParentComponent())
        {
            if (auto* window = dynamic_cast<ModalBaseWindow*> (c))
            {
                window->clearModalComponent(); // deletes this dialog
                return;
            }
        }

        return;
    }

    self->removeFromDesktop();
    // No member may be touched after this, and callers must drop their pointer.
    delete this;
}

} // namespace quor
