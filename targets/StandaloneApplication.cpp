// The standalone program's application: the framework's plug-in window and
// holder, with the program's own settings file (audio set-up, last state)
// screened before the framework reads it.  A damaged file is kept aside as
// ".damaged" and the program starts with its defaults.

#include "toolkit/SettingsFileScreen.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
    // Owns the settings store and the plug-in window; the store must be configured before
    // initialise, because initialise screens its file and hands it to the window.
    class OrlixStandaloneApplication : public juce::JUCEApplication
    {
    public:
        OrlixStandaloneApplication()
        {
            // The settings file is named after the application with a ".settings" suffix, under
            // Application Support on macOS and ~/.config on Linux and BSD.
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
           #if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
           #endif
            appProperties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override    { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        // Several copies may run at once; a second launch is ignored rather than forwarded.
        bool moreThanOneInstanceAllowed() override          { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            // Before anything opens the settings (the window reads them as it is made).
            loom3::ui::detail::screenSettingsFile (appProperties.getStorageParameters().getDefaultFile());

            mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                appProperties.getUserSettings(),
                false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>());

            mainWindow->setVisible (true);
        }

        void shutdown() override
        {
            // The window goes first, then any pending settings changes are written to disk.
            mainWindow = nullptr;
            appProperties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            // The plug-in state is saved before quitting is attempted, so it is kept even when
            // quitting is deferred.
            if (mainWindow != nullptr)
                mainWindow->pluginHolder->savePluginState();

            // Open dialogs are cancelled and the quit request is retried after 100 ms; the retry
            // looks up the running application instead of capturing this one, so it does nothing
            // if none remains.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                quit();
            }
        }

    private:
        juce::ApplicationProperties appProperties;
        std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    };
}

juce::JUCEApplicationBase* juce_CreateApplication();
// The framework calls this entry point to create the application object.
juce::JUCEApplicationBase* juce_CreateApplication() { return new OrlixStandaloneApplication(); }
