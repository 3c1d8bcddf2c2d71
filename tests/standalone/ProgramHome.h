#pragma once

#include "ProgramProcess.h"
#include "support/TestPaths.h"
#include "support/UniqueTemporaryFolder.h"

#include "app/ProjectFile.h"
#include "app/SettingsFile.h"
#include "hosting/vst2/VSTPluginFormat.h"

// A user who accepted the agreement, shows one fixture plug-in and chose it as the instrument of the
// "Default" project, with a saved state for it; the program runs as a child process with this HOME and
// the fixture's own environment variables.
struct ProgramHome
{
    ProgramHome(const char* fixture, const juce::String& name, const juce::MemoryBlock& state)
        : folder(makeUniqueTemporaryFolder("tonverra-home-"))
    {
        juce::KnownPluginList shown;
        juce::OwnedArray<juce::PluginDescription> found;
        VSTPluginFormat().findAllTypesForFile(found, fixturePlugin(fixture));
        for (auto* description : found)
            shown.addType(*description);

        juce::PropertySet settings;
        settings.setValue("eula-standalone", "1.0.0");
        settings.setValue("project", "Default");
        settings.setValue("selectedplugins64", shown.createXml().get());
        SettingsFile(settingsFile()).write(settings);

        juce::PropertySet project;
        project.setValue("instrumentplugin64", name + " (VST)");
        project.setValue("instrumentstatename64", name);
        project.setValue("instrumentstate64", state.toBase64Encoding());
        ProjectFile::write(projectFile(), project);
    }
    ~ProgramHome() { folder.deleteRecursively(); }

    /** The user shows a second fixture plug-in too and chose it as the project's effect, with a saved
        state for it when one is given. */
    bool addEffect(const char* fixture, const juce::String& name, const juce::MemoryBlock& state = {}) const
    {
        juce::PropertySet settings;
        juce::File keptAside;
        SettingsFile file(settingsFile());
        file.read(settings, keptAside);
        juce::KnownPluginList shown;
        if (auto xml = settings.getXmlValue("selectedplugins64"))
            shown.recreateFromXml(*xml);
        juce::OwnedArray<juce::PluginDescription> found;
        VSTPluginFormat().findAllTypesForFile(found, fixturePlugin(fixture));
        for (auto* description : found)
            shown.addType(*description);
        settings.setValue("selectedplugins64", shown.createXml().get());

        juce::PropertySet project;
        if (auto document = ProjectFile::parse(projectFile().loadFileAsString()))
            ProjectFile::readInto(*document, project);
        project.setValue("effectplugin64", name + " (VST)");
        if (state.getSize() > 0)
        {
            project.setValue("effectstatename64", name);
            project.setValue("effectstate64", state.toBase64Encoding());
        }
        return !found.isEmpty() && file.write(settings) && ProjectFile::write(projectFile(), project);
    }

    /** The user chose the JACK server's devices (the server this process's clients use), so that the
        program plays. */
    bool playOnJack() const
    {
        juce::PropertySet settings;
        juce::File keptAside;
        SettingsFile file(settingsFile());
        file.read(settings, keptAside);
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "JACK");
        setup.setAttribute("audioOutputDeviceName", "system");
        setup.setAttribute("audioInputDeviceName", "system");
        settings.setValue("audiosystem", &setup);
        return file.write(settings);
    }

    static juce::String fixturePlugin(const char* name)
    {
        return juce::String(TN_VST_FIXTURE_DIR) + "/" + name + ".so";
    }

    juce::File quorvane() const { return folder.getChildFile(".config/Quorvane"); }
    juce::File runtimeFolder() const
    {
        const auto runtime = folder.getChildFile(".run");
        runtime.createDirectory();
        return runtime;
    }
    /** Where a fixture plug-in that has set a crash to come says so (see fixtureSignCrashArmed). */
    juce::File crashSign() const { return folder.getChildFile("crash-sign.txt"); }
    juce::File settingsFile() const { return quorvane().getChildFile("Tonverra.settings"); }
    juce::File projectFile() const { return quorvane().getChildFile("TNProjects/Default.tnproject"); }
    juce::String log() const
    {
        return quorvane().getChildFile("Tonverra Log Standalone.txt").loadFileAsString();
    }
    juce::String projectValue(const juce::String& key) const
    {
        juce::PropertySet values;
        if (auto document = ProjectFile::parse(projectFile().loadFileAsString()))
            ProjectFile::readInto(*document, values);
        return values.getValue(key, "<absent>");
    }
    juce::String settingsValue(const juce::String& key) const
    {
        juce::PropertySet values;
        juce::File keptAside;
        SettingsFile(settingsFile()).read(values, keptAside);
        return values.getValue(key, "<absent>");
    }
    ProgramProcess::Environment environment() const
    {
        auto environment = ProgramProcess::environmentWithHome(folder, true);
        // What the program keeps in the user's runtime folder goes with the home.
        environment["XDG_RUNTIME_DIR"] = runtimeFolder().getFullPathName().toStdString();
        environment["TN_FIXTURE_CRASH_SIGN"] = crashSign().getFullPathName().toStdString();
        for (const auto& [name, value] : extraEnvironment)
            environment[name] = value;
        return environment;
    }

    /** Starts the program and waits until this run's log holds text; false when it ended or never
        logged it. */
    bool startUntilLogged(ProgramProcess& program, const juce::String& text) const
    {
        const int logged = log().length();
        if (!program.start(tonverraExecutable(), {}, environment()))
            return false;
        for (int i = 0; i < 600 && program.isRunning(); ++i)
        {
            if (log().substring(logged).contains(text))
                return true;
            juce::Thread::sleep(50);
        }
        return false;
    }

    juce::File folder;
    ProgramProcess::Environment extraEnvironment;
};

inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}
