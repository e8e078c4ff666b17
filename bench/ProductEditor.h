#pragma once

// The product as a host opens it, for the interface benches: the plug-in body loaded and
// prepared (48 kHz, 512 samples), its editor created and shown.

#include "frontend/FrontendProcessor.h"
#include "project/frontend/PluginCreation.h"
#include "tools/platform/HeadlessApplication.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>

namespace quor::bench
{

struct ProductEditor
{
    /** False (with a printed line) when the product did not load. */
    bool open()
    {
        plugin.reset (dynamic_cast<FrontendProcessor*> (createPluginFilterBody()));

        if (plugin == nullptr || ! plugin->getLoadResult().wasOk())
        {
            std::printf ("the product did not load\n");
            return false;
        }

        plugin->prepareToPlay (48000.0, 512);
        editor.reset (plugin->createEditor());
        editor->setVisible (true);
        return true;
    }

    ~ProductEditor()
    {
        editor.reset();
        plugin.reset();
    }

    std::unique_ptr<FrontendProcessor> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** A bench's main: runs bench (plugin, editor) on the product opened headless and returns
    what it returns, or 1 when the product did not load. */
template <typename Bench>
int runOnProductEditor (Bench&& bench)
{
    installHeadlessApplicationFactory();
    const juce::ScopedJuceInitialiser_GUI gui;
    ProductEditor product;

    if (! product.open())
        return 1;

    return bench (product.plugin, product.editor);
}

} // namespace quor::bench
