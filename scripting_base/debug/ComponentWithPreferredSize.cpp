#include "scripting_base/debug/ComponentWithPreferredSize.h"

namespace quor
{

ComponentWithPreferredSize* ComponentWithPreferredSize::BodyFactory::create (juce::Component* parent, const juce::var& value) const
{
    for (const auto& f : creators)
        if (auto* body = f (parent, value))
            return body;

    return nullptr;
}

bool ComponentWithPreferredSize::isVisibleChild (const ComponentWithPreferredSize* c)
{
    const auto* comp = c != nullptr ? c->asComponent() : nullptr;
    return comp != nullptr && comp->isVisible();
}

void ComponentWithPreferredSize::addChildWithPreferredSize (ComponentWithPreferredSize* child)
{
    if (child == nullptr)
        return;

    child->resetSize();
    childItems.add (child);

    if (auto* c = child->asComponent())
    {
        c->setVisible (true);

        if (auto* self = asComponent())
            self->addAndMakeVisible (c);
    }
}

int ComponentWithPreferredSize::getPreferredHeightOfChildren() const
{
    int h = 0;

    for (int i = 0; i < childItems.size(); ++i)
    {
        auto* c = childItems[i];

        if (! isVisibleChild (c))
            continue;

        const auto ch = c->getPreferredHeight();
        h += ch;

        if (ch != 0 && i != childItems.size() - 1)
            h += spacing;
    }

    return h > 0 ? h + marginTop + marginBottom : 0;
}

int ComponentWithPreferredSize::getPreferredWidthOfChildren() const
{
    int w = 0;

    for (auto* c : childItems)
        if (isVisibleChild (c))
            w = juce::jmax (w, c->getPreferredWidth());

    return w + marginLeft + marginRight;
}

void ComponentWithPreferredSize::resizeChildren()
{
    auto* self = asComponent();

    if (childItems.isEmpty() || self == nullptr)
        return;

    const auto W = self->getWidth(), H = self->getHeight();
    const auto x0 = juce::jmin (W, marginLeft);
    const auto y0 = juce::jmin (H, marginTop);
    auto areaW = W - x0;
    areaW -= juce::jmin (areaW, marginRight);
    auto areaH = H - y0;
    areaH -= juce::jmin (areaH, marginBottom);

    if (layoutDirection == 2)
    {
        auto x = x0;
        auto remaining = areaW;

        for (auto* c : childItems)
        {
            if (! isVisibleChild (c))
                continue;

            const auto w = juce::jmin (remaining, c->getPreferredWidth());
            const auto h = stretchChildren ? areaH : juce::jmin (areaH, c->getPreferredHeight());
            c->asComponent()->setBounds (x, y0, w, h);
            x += w;
            remaining -= w;

            if (w != 0)
            {
                const auto gap = juce::jmin (remaining, spacing);
                x += gap;
                remaining -= gap;
            }
        }
    }
    else if (layoutDirection == 1)
    {
        auto y = y0;
        auto remaining = areaH;

        for (auto* c : childItems)
        {
            if (! isVisibleChild (c))
                continue;

            const auto h = juce::jmin (remaining, c->getPreferredHeight());
            const auto w = stretchChildren ? areaW : juce::jmin (areaW, c->getPreferredWidth());
            c->asComponent()->setBounds (x0, y, w, h);
            y += h;
            remaining -= h;

            if (h != 0)
            {
                const auto gap = juce::jmin (remaining, spacing);
                y += gap;
                remaining -= gap;
            }
        }
    }
}

void ComponentWithPreferredSize::resetSize()
{
    auto* self = asComponent();

    if (self == nullptr)
        return;

    const auto w = getPreferredWidth(), h = getPreferredHeight();

    if (self->getWidth() == w && self->getHeight() == h)
        self->resized();
    else
        self->setSize (w, h);
}

void ComponentWithPreferredSize::resizeRecursive (juce::Component* c)
{
    if (c == nullptr)
        return;

    ComponentWithPreferredSize* outermost = dynamic_cast<ComponentWithPreferredSize*> (c);

    for (auto* p = c->getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* s = dynamic_cast<ComponentWithPreferredSize*> (p))
            outermost = s;

    if (outermost != nullptr)
        outermost->resetSize();
}

} // namespace quor
