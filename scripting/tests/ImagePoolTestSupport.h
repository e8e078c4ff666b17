#pragma once

// A temporary project folder whose "Images" folder is the image pool of a controller, for
// tests of script components that show pooled images ("{PROJECT_FOLDER}name.png").

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolHost.h"
#include "compression/tests/ProjectPoolHost.h"
#include "core/main_controller/MainController.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <memory>

namespace quor::test
{

class ImagePoolProject
{
public:
    /** Attaches the project's pools to the controller until destruction. */
    explicit ImagePoolProject (MainController& controller) : mc (controller)
    {
        folder = createUniqueTemporaryFolder ("image_pool_project");
        host = std::make_unique<Host> (folder);
        pools = std::make_unique<PoolCollection> (*host, host->project, false);
        mc.setResourcePools (pools.get(), host.get());
    }

    ~ImagePoolProject()
    {
        mc.setResourcePools (nullptr, nullptr);
        pools.reset();
        folder.deleteRecursively();
    }

    /** Writes the image as a PNG into the project's "Images" folder. */
    void write (const juce::Image& img, const juce::String& name) const
    {
        auto file = folder.getChildFile ("Images").getChildFile (name);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (img, out);
    }

    /** A vertical strip of equal square frames, one colour each from the top. */
    static juce::Image makeStrip (int frameSize, const juce::Array<juce::Colour>& frames)
    {
        juce::Image strip (juce::Image::ARGB, frameSize, frameSize * frames.size(), true);

        for (int i = 0; i < frames.size(); ++i)
            strip.clear ({ 0, i * frameSize, frameSize, frameSize }, frames[i]);

        return strip;
    }

    juce::File getFolder() const { return folder; }

private:
    using Host = pool_test::FakeHost;

    MainController& mc;
    juce::File folder;
    std::unique_ptr<Host> host;
    std::unique_ptr<PoolCollection> pools;
};

} // namespace quor::test
