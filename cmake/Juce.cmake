# JUCE for Zandrimo TQ.
#
# By default JUCE 7 comes from Debian's juce-modules-source package. Point
# ZANDRIMO_JUCE_DIR at an upstream JUCE checkout (JUCE 8 on macOS, for the
# AU and VST3 formats) to build against that instead.
#
# All JUCE modules the instrument uses are compiled once, into the static
# library `zandrimo_juce`. The plug-in and every JUCE-based test binary link
# that library; only the plug-in target compiles the format wrappers.

set(ZANDRIMO_JUCE_DIR "" CACHE PATH "Upstream JUCE checkout to use instead of the system JUCE")

if(ZANDRIMO_JUCE_DIR)
    add_subdirectory("${ZANDRIMO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

# Formats per platform: Standalone, LV2 and VST3 on Linux (Debian's JUCE ships
# the VST3 SDK), Audio Unit, VST3 and Standalone on macOS.
if(APPLE)
    set(ZANDRIMO_PLUGIN_FORMATS AU VST3 Standalone)
else()
    set(ZANDRIMO_PLUGIN_FORMATS Standalone LV2 VST3)
endif()

set(zandrimo_juce_modules
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils
    juce_core
    juce_data_structures
    juce_dsp
    juce_events
    juce_graphics
    juce_gui_basics
    juce_gui_extra)

# Switches every user of the JUCE headers must agree on, because some of
# them change class layouts. Codecs, networking and the web view are not
# used, so they are left out (and need no libraries).
set(zandrimo_juce_config
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_USE_CDREADER=0
    JUCE_USE_CDBURNER=0
    JUCE_USE_CAMERA=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_ARA=0
    JUCE_JACK=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

add_library(zandrimo_juce STATIC)
foreach(module IN LISTS zandrimo_juce_modules)
    target_link_libraries(zandrimo_juce PRIVATE juce::${module})
endforeach()
target_link_libraries(zandrimo_juce PUBLIC juce::juce_recommended_config_flags)

# Debian's JUCE uses the system libpng and libjpeg instead of bundled copies.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(zandrimo_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(zandrimo_juce
    PUBLIC ${zandrimo_juce_config}
    PRIVATE JUCE_STANDALONE_APPLICATION=0)

# The modules are linked privately so their sources compile only here; their
# include paths and module definitions are handed on to every user.
target_compile_definitions(zandrimo_juce INTERFACE
    $<FILTER:$<TARGET_PROPERTY:zandrimo_juce,COMPILE_DEFINITIONS>,EXCLUDE,JUCE_STANDALONE_APPLICATION>)
target_include_directories(zandrimo_juce INTERFACE
    $<TARGET_PROPERTY:zandrimo_juce,INCLUDE_DIRECTORIES>)

# The library ends up inside plug-in modules: position independent, and
# hidden so two JUCE plug-ins in one host never bind to each other's symbols.
set_target_properties(zandrimo_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
