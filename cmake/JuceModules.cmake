# Every JUCE module the project uses is compiled once, into tessolvik_juce.
# JUCE modules are source libraries: linking them into more than one of our
# targets would compile JUCE twice into one binary. Our targets link
# tessolvik_juce instead and receive the modules' include paths and defines
# through its interface.
add_library(tessolvik_juce STATIC)
target_link_libraries(tessolvik_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_processors
        # Debian's JUCE decodes images with the system's libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(tessolvik_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STANDALONE_APPLICATION=0)
target_include_directories(tessolvik_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:tessolvik_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tessolvik_juce INTERFACE
    $<TARGET_PROPERTY:tessolvik_juce,COMPILE_DEFINITIONS>)
