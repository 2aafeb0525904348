# tessolvik_mend_vst3_client(<plug-in target made by juce_add_plugin>)
# JUCE 7.0.5's VST3 client keeps the run loops of the open editors in a multiset and, when an
# editor closes, erases its run loop by value: a host that gives every editor the same run loop
# loses them all, and the plug-in's message loop stops while other editors are still open. The
# installed client is copied into the build tree with that one statement erasing a single entry,
# and the copy is compiled in place of the installed one. Configuring stops if the statement is
# not found, so a JUCE that changed it is looked at before this step is kept or dropped.
function(tessolvik_mend_vst3_client plugin)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${modules}/juce_audio_plugin_client")
    set(entry "${client}/juce_audio_plugin_client_VST3.cpp")
    set(wrapper "${client}/VST3/juce_VST3_Wrapper.cpp")
    set(mended "${CMAKE_BINARY_DIR}/mended_vst3_client")

    set(statement "hostRunLoops.erase (runLoop);")
    set(replacement [[{ const auto one = hostRunLoops.find (runLoop); if (one != hostRunLoops.end()) hostRunLoops.erase (one); }]])
    file(READ "${wrapper}" text)
    string(LENGTH "${text}" length)
    string(REPLACE "${statement}" "${replacement}" text "${text}")
    string(LENGTH "${text}" mendedLength)
    string(LENGTH "${statement}" statementLength)
    string(LENGTH "${replacement}" replacementLength)
    math(EXPR found "(${mendedLength} - ${length}) / (${replacementLength} - ${statementLength})")
    if(NOT found EQUAL 1)
        message(FATAL_ERROR
            "The VST3 client at ${wrapper} has the statement `${statement}` ${found} times where "
            "once was expected. This JUCE is not the one cmake/MendedVst3Client.cmake mends: check "
            "whether it still erases every editor's run loop when one editor closes, then update "
            "or drop the step.")
    endif()

    # Written through configure_file so an unchanged copy keeps its time and is not recompiled.
    file(WRITE "${mended}/VST3/juce_VST3_Wrapper.cpp.new" "${text}")
    configure_file("${mended}/VST3/juce_VST3_Wrapper.cpp.new" "${mended}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
    configure_file("${entry}" "${mended}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${entry}" "${wrapper}")

    # The entry includes the wrapper beside it, so it finds the mended copy; the copy's own
    # relative includes ("../utility/...") resolve through the installed wrapper's folder, first
    # on the include path.
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${entry}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's VST3 client target does not compile ${entry}; it has: ${sources}")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${mended}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories(${plugin}_VST3 BEFORE PRIVATE "${client}/VST3")
endfunction()
