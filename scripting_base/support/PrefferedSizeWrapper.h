#pragma once

#include "scripting_base/debug/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** Gives any component C a preferred size of W x H: the wrapper owns one C as its only
    child and hands it its whole area on every resize (the complex-data editor made from a
    description uses 200 x 100). Message thread. The spelling of the name is the engine's. */
template <typename C, int W, int H>
class PrefferedSizeWrapper : public juce::Component,
                             public ComponentWithPreferredSize
{
public:
    /** Takes ownership of the wrapped component. */
    explicit PrefferedSizeWrapper (std::unique_ptr<C> wrapped) : content (std::move (wrapped))
    {
        if (content != nullptr)
            addAndMakeVisible (*content);

        setSize (W, H);
    }

    int getPreferredWidth() const override { return W; }
    int getPreferredHeight() const override { return H; }

    void resized() override
    {
        if (content != nullptr)
            content->setBounds (0, 0, getWidth(), getHeight());
    }

    C* getContent() const noexcept { return content.get(); }

private:
    std::unique_ptr<C> content;

    JUCE_DECLARE_NON_COPYABLE (PrefferedSizeWrapper)
};

} // namespace quor
