# tessolvik_mend_vst3_client(<plug-in target made by juce_add_plugin>)
# JUCE 7.0.5's VST3 client is copied into the build tree with five faults mended, and the copy is
# compiled in place of the installed one:
# - It keeps the run loops of the open editors in a multiset and, when an editor closes, erases
#   its run loop by value: a host that gives every editor the same run loop loses them all, and
#   the plug-in's message loop stops while other editors are still open. The copy erases a single
#   entry.
# - It hands JUCE the X events of its connection only when the host's run loop finds the
#   connection's descriptor readable, but events that a request on the message thread took off
#   the connection wait in Xlib's queue, the descriptor unreadable (plugin/juce/QueuedXEvents.h):
#   between one click in eight and one in three made with the pointer as it arrived took effect
#   seconds late or never. After each descriptor the run loop serves, the copy hands JUCE such
#   events too.
# - Its own message thread, which runs JUCE's messages while no host run loop does, still runs
#   them when a host ends its process without unloading the module, while static destructors
#   free what they use (plugin/juce/MessageThreadAtExit.h). The copy of the thread's header
#   ends the thread at exit first.
# - That thread looks for messages every millisecond while it runs, a tenth of a core in a host
#   that shows no plug-in window. The copy sleeps until a message or an event is there
#   (plugin/juce/MessageThreadWait.h).
# - A host that calls removed() on a view but keeps the view leaves JUCE's messages to no one:
#   the thread starts again only once the last view is destroyed. The copy starts it as soon as
#   the last host run loop is gone.
# Configuring stops if a statement to mend is not found exactly once, so a JUCE that changed it is
# looked at before this step is kept or dropped.
function(tessolvik_mend_vst3_client plugin)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${modules}/juce_audio_plugin_client")
    set(entry "${client}/juce_audio_plugin_client_VST3.cpp")
    set(wrapper "${client}/VST3/juce_VST3_Wrapper.cpp")
    set(mended "${CMAKE_BINARY_DIR}/mended_vst3_client")

    file(READ "${wrapper}" text)
    tessolvik_mend_statement(text "${wrapper}"
        "hostRunLoops.erase (runLoop);"
        [[{ const auto one = hostRunLoops.find (runLoop); if (one != hostRunLoops.end()) hostRunLoops.erase (one); }]])
    tessolvik_mend_statement(text "${wrapper}"
        [[#include "juce_events/native/juce_linux_EventLoopInternal.h"]]
        [[#include "juce_events/native/juce_linux_EventLoopInternal.h"
 #include "plugin/juce/QueuedXEvents.h"]])
    tessolvik_mend_statement(text "${wrapper}"
        "LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);"
        [[LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);

        if (const auto queued = tessolvik::XConnectionWithQueuedEvents(); queued >= 0)
            LinuxEventLoopInternal::invokeEventLoopCallbackForFd (queued);]])

    set(thread_header "${client}/utility/juce_LinuxMessageThread.h")
    file(READ "${thread_header}" thread_text)
    tessolvik_mend_statement(thread_text "${thread_header}"
        "#if JUCE_LINUX || JUCE_BSD"
        [[#if JUCE_LINUX || JUCE_BSD

#include "plugin/juce/MessageThreadAtExit.h"
#include "plugin/juce/MessageThreadWait.h"]])
    tessolvik_mend_statement(thread_text "${thread_header}"
        "threadInitialised.wait (10000);"
        [[threadInitialised.wait (10000);
        tessolvik::MessageThreadAtExit::Started (*this);]])
    tessolvik_mend_statement(thread_text "${thread_header}"
        "threadInitialised.signal();"
        [[tessolvik::MessageThreadWait wait (*this);
        threadInitialised.signal();]])
    tessolvik_mend_statement(thread_text "${thread_header}"
        "Thread::sleep (1);"
        "wait.sleep();")
    tessolvik_mend_statement(thread_text "${thread_header}"
        "signalThreadShouldExit();"
        [[tessolvik::MessageThreadAtExit::Stopping (*this);
        signalThreadShouldExit();]])

    tessolvik_mend_statement(text "${wrapper}"
        "void unregisterHandlerForFrame (IPlugFrame* plugFrame)"
        [[void unregisterHandlerForFrame (IPlugFrame* plugFrame)
    {
        unregisterRunLoopOfFrame (plugFrame);

        if (hostRunLoops.empty() && ! messageThread->isRunning())
            hostMessageThreadState.setStateWithAction (HostMessageThreadAttached::no,
                                                       [this]() { messageThread->start(); });
    }

    void unregisterRunLoopOfFrame (IPlugFrame* plugFrame)]])

    tessolvik_mend_statement(text "${wrapper}"
        [[#include "../utility/juce_LinuxMessageThread.h"]]
        [[#include "../juce_LinuxMessageThread.h"]])

    # Written through configure_file so an unchanged copy keeps its time and is not recompiled.
    file(WRITE "${mended}/VST3/juce_VST3_Wrapper.cpp.new" "${text}")
    configure_file("${mended}/VST3/juce_VST3_Wrapper.cpp.new" "${mended}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
    configure_file("${entry}" "${mended}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
    file(WRITE "${mended}/juce_LinuxMessageThread.h.new" "${thread_text}")
    configure_file("${mended}/juce_LinuxMessageThread.h.new" "${mended}/juce_LinuxMessageThread.h" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${entry}" "${wrapper}" "${thread_header}")

    # The entry includes the wrapper beside it, so it finds the mended copy; the copy's own
    # relative includes ("../utility/...") resolve through the installed wrapper's folder, first
    # on the include path, and its include of the plug-in's header through the repository root.
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${entry}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's VST3 client target does not compile ${entry}; it has: ${sources}")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${mended}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories(${plugin}_VST3 BEFORE PRIVATE "${client}/VST3")
    target_include_directories(${plugin}_VST3 PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# tessolvik_mend_statement(<variable holding the wrapper's text> <wrapper> <statement> <replacement>)
# Replaces the statement in the text; stops configuring unless it is there exactly once.
function(tessolvik_mend_statement variable wrapper statement replacement)
    set(text "${${variable}}")
    # Counted by what taking every copy out removes: a replacement of the statement's own length
    # changes nothing that a length could count.
    string(LENGTH "${text}" length)
    string(LENGTH "${statement}" statementLength)
    string(REPLACE "${statement}" "" without "${text}")
    string(LENGTH "${without}" withoutLength)
    set(found 0)
    if(statementLength GREATER 0)
        math(EXPR found "(${length} - ${withoutLength}) / ${statementLength}")
    endif()
    string(REPLACE "${statement}" "${replacement}" text "${text}")
    if(NOT found EQUAL 1)
        message(FATAL_ERROR
            "The VST3 client at ${wrapper} has the statement `${statement}` ${found} times where "
            "once was expected. This JUCE is not the one cmake/MendedVst3Client.cmake mends: check "
            "whether the fault that step mends is still there, then update or drop the step.")
    endif()
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()
