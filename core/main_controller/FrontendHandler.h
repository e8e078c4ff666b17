#pragma once

#include "compression/pools/FileHandlerBase.h"
#include "core/main_controller/ControlledObject.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace quor
{

/** The folders of the compiled plug-in: the product data folder below the user's
    application-data folder ("KELVOR/KLV ORVO VIVA") with its "User Presets", "AudioFiles",
    settings files, the "Binaries" of loadable DSP libraries and the "LinkWindows" file that
    names the sample folder.

    Thread contract: folder queries run on the calling thread without a lock; the only
    window (replacing or relocating a redirect) is shown on the message thread, every other
    thread takes the default answer. samplesFound may be read from any thread.
*/
class FrontendHandler : public FileHandlerBase,
                        public ControlledObject
{
public:
    static constexpr const char* userPresetsFolderName = "User Presets";
    static constexpr const char* audioFilesFolderName = "AudioFiles";
    static constexpr const char* binariesFolderName = "Binaries";

    explicit FrontendHandler (MainController* mc);

    juce::File getRootFolder() const override { return getProductDataFolder(); }

    /** The project's folder: for the compiled plug-in, the product data folder. */
    juce::File getWorkDirectory() const { return getRootFolder(); }

    /** AudioFiles, UserPresets, Samples and Binaries (the loadable DSP libraries, not
        created here) have folders; every other kind an empty File. With a project folder,
        every kind but Binaries is the project's own sub-folder (Images/, AudioFiles/,
        SampleMaps/, ... of the folder's table), never created here, and Samples follows its
        redirect file. */
    juce::File getSubDirectory (int kind) const override;

    /** Makes the handler answer for a project folder instead of the product's data (the
        development tools opening a project): its pools then read the folder's files. Set
        once, before anything asks for a folder; an empty File is the product again. */
    void setProjectFolder (const juce::File& folder) { projectFolder = folder; }
    const juce::File& getProjectFolder() const noexcept { return projectFolder; }

    /** Creates the product data folder with its "User Presets" and "AudioFiles" when they
        are missing; touches nothing that exists. Returns whether anything was created. */
    bool createProductFolders() const;

    /** Created (with its parents) when it is not a folder. */
    static juce::File getProductDataFolder();
    static juce::File getAudioFilesFolder();

    /** "User Presets", or the folder its redirect names when that exists; not created here. */
    static juce::File getUserPresetsFolder();

    /** The folder the product data folder's "LinkWindows" names, created when missing; an
        empty File without a usable redirect. */
    juce::File getSampleLocation();

    static juce::File getSampleLinkFile() { return getLinkFile (getProductDataFolder()); }
    static bool isSampleLocationRedirected() { return getSampleLinkFile().existsAsFile(); }

    /** Creates the location when needed and points the sample redirect at it (writeSampleLink):
        fails, keeping the link that was there, when the link could not be written. */
    juce::Result writeSampleFolderRedirect (const juce::File& newLocation);

    /** The title under which a sample folder that could not be set is shown to the user. */
    static constexpr const char* sampleFolderNotChangedTitle = "Sample Folder not changed";

    /** The user's application-data folder and the framework's "QUOR" folder below it (created). */
    static juce::File getUserAppDataFolder();
    static juce::File getFrameworkAppDataFolder();

    //==============================================================================
    // Samples

    /** The first sample that one of the sample maps refers to and that is not below the
        sample location, in map order; empty when every map is complete. A sample map holds
        "sample" children whose "FileName" is the stored path. */
    juce::String checkSampleReferences (const juce::Array<juce::ValueTree>& sampleMaps);

    bool areSamplesFound() const noexcept { return samplesFound.load(); }
    void setSamplesFound (bool found) noexcept { samplesFound.store (found); }

    /** Applies the samples' state to the plug-in: with every sample found, processing resumes
        and the preloads that waited for it run; without, processing stays suspended (the host
        hears silence instead of half an instrument). Nothing without an audio processor.
        Message thread. */
    void updateProcessingForSamples();

    //==============================================================================
    // Embedded networks

    /** A tree whose children are "Network" trees (set once while the plug-in is built). */
    void setNetworkData (const juce::ValueTree& networks) { networkData = networks; }
    const juce::ValueTree& getNetworkData() const noexcept { return networkData; }

    /** The embedded network whose "ID" is the id (exact), or an invalid tree. */
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) const;

protected:
    juce::File getGlobalSampleFolder() override { return getSampleLocation(); }
    void reportFolderProblem (const juce::String& message) const override;

private:
    std::atomic<bool> samplesFound { true };
    juce::ValueTree networkData;
    juce::File projectFolder;
};

} // namespace quor
