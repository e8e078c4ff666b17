// quor-studio [FOLDER]: the engine's development tools on a project folder (or, without one,
// on the product's own data) in one window. Commands on standard input (StudioSession).
#include "studio/StudioProject.h"
#include "studio/StudioSession.h"
#include "studio/StudioWindow.h"
#include "tools/platform/HeadlessApplication.h"

#include <iostream>

int main (int argc, char** argv)
{
    quor::installHeadlessApplicationFactory();

    if (argc > 2 || (argc == 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h")))
    {
        std::cout << "usage: quor-studio [project folder]\n"
                     "  Opens the project's interface, scripts, networks, documentation and dialogs;\n"
                     "  without a folder, the product's own interface script and network.\n"
                     "  Commands on standard input: window, tab, screenshot, compile, save, caret,\n"
                     "  controls, watch, console, dialog, play, wait, quit.\n";
        return argc > 2 ? 2 : 0;
    }

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;

        {
            const auto folder = argc == 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])) : juce::File();
            quor::studio::StudioProject project (folder);

            for (const auto& p : project.getProblems())
                std::cerr << "quor-studio: " << p << "\n";

            quor::studio::StudioWindow window (project);
            quor::studio::StudioSession session (project, window, std::cout);
            window.onQuit = [&session] { session.requestQuit(); };
            result = session.run (std::cin);
        }

        juce::DeletedAtShutdown::deleteAll();
    }

    std::cout.flush();
    return result;
}
