# The JUCE modules compile once, into one static library that every target links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(tonverra_juce STATIC)
target_link_libraries(tonverra_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::TN_CODECS
    PkgConfig::TN_X11
    Threads::Threads
    ${CMAKE_DL_LIBS})

target_compile_definitions(tonverra_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_FLAC=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Consumers see the modules' headers and definitions without compiling the sources again.
target_compile_definitions(tonverra_juce INTERFACE
  $<TARGET_PROPERTY:tonverra_juce,COMPILE_DEFINITIONS>)
target_include_directories(tonverra_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:tonverra_juce,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to warn about.
target_compile_options(tonverra_juce PRIVATE -w)
