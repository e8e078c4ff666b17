// quor-studio [FOLDER]: the engine's development tools on a project folder (or, without one,
// on the product's own data) in one window. Commands on standard input (StudioSession).
#include "studio/StudioProject.h"
#include "studio/StudioSession.h"
#include "studio/StudioWindow.h"
#include "scripting/opengl/OpenGLShaderBackend.h"
#include "tools/platform/HeadlessApplication.h"
#include "tools/platform/XDisplayName.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

#include <iostream>

#include <X11/Xlib.h>

int main (int argc, char** argv)
{
    // An argument that is not UTF-8 text is refused before any folder is opened.
    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << "quor-studio: " << r.getErrorMessage() << "\n";
        return 2;
    }

    // Before JUCE can open ":0.0" in place of a display not named.
    quor::XDisplayName::keepNoneWhenUnnamed();
    quor::installHeadlessApplicationFactory();
    quor::useOpenGL();

    // --trust: the folder's scripts run without the question (scripted use and tests); the
    // answer is not kept.
    const auto trustGiven = args.contains ("--trust");
    args.removeString ("--trust");

    const auto helpAsked = quor::asksForHelp (args);

    // A mistyped option is named, not opened as a project folder of that name.
    for (const auto& arg : args)
    {
        if (arg.startsWith ("--") && ! helpAsked)
        {
            std::cerr << "quor-studio: unknown option " << arg << " (a folder of that name: ./" << arg << ")\n";
            return 2;
        }
    }

    if (args.size() > 1 || helpAsked)
    {
        std::cout << "usage: quor-studio [--trust] [project folder]\n"
                     "  Opens the project's interface, scripts, networks, documentation and dialogs;\n"
                     "  without a folder, the product's own interface script and network.\n"
                     "  A folder not trusted before is asked about first: its scripts run and its\n"
                     "  dialogs are offered only once it is trusted (--trust: trusted without asking).\n"
                     "  Commands on standard input: window, tab, screenshot, compile, save, caret,\n"
                     "  controls, watch, console, dialog, play, trust, wait, quit.\n";
        return helpAsked ? 0 : 2;
    }

    // The program is its window: without an X display to open it on (none named, or one that
    // is not there) it says so and ends, rather than answering commands for a window nobody
    // sees.
    if (auto* display = XOpenDisplay (nullptr); display != nullptr)
    {
        XCloseDisplay (display);
    }
    else
    {
        std::cerr << "quor-studio: cannot open the X display (run under xvfb-run -a)\n";
        return 1;
    }

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;

        {
            const auto folder = args.size() == 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[0]) : juce::File();
            const auto answer = trustGiven || folder == juce::File() ? quor::studio::StudioTrust::Answer::trusted
                                                                    : quor::studio::StudioTrust::lookUp (folder);
            quor::studio::StudioProject project (folder, answer == quor::studio::StudioTrust::Answer::trusted);

            for (const auto& p : project.getProblems())
                std::cerr << "quor-studio: " << p << "\n";

            quor::studio::StudioWindow window (project, answer);
            quor::studio::StudioSession session (project, window, std::cout);
            window.onQuit = [&session] { session.requestQuit(); };
            result = session.run (std::cin);
        }

        juce::DeletedAtShutdown::deleteAll();
    }

    std::cout.flush();
    return result;
}
