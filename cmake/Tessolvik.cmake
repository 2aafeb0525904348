# Shared helpers for the project's own targets.

# Warnings are errors in our code only; JUCE's headers are included as system headers.
function(tessolvik_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# tessolvik_add_area_library(<target> <dir> [EXCLUDE <regex>] [DEPENDS <libs...>])
# A static library made of every .cpp file directly in <dir>. Headers are included
# from the repository root, as "midi/..." or "core/...".
function(tessolvik_add_area_library target dir)
    cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    tessolvik_warnings(${target})
endfunction()

# tessolvik_add_test_suite(<target> <dir> [DEPENDS <libs...>] [NO_GTEST_MAIN | JUCE_MAIN]
#                          [TIMEOUT <seconds>])
# One GoogleTest program made of every .cpp file in <dir>; each test becomes a CTest test,
# failed when it runs longer than TIMEOUT seconds if that is given (ten times that in a sanitizer
# build). JUCE_MAIN gives the program a
# main that starts JUCE's GUI support and can pump its message loop (tests/support/JuceTestEnvironment.h),
# and TESSOLVIK_PICTURE_DIR, the folder where drawing tests save pictures.
function(tessolvik_add_test_suite target dir)
    cmake_parse_arguments(ARG "NO_GTEST_MAIN;JUCE_MAIN" "TIMEOUT" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(ARG_JUCE_MAIN)
        list(APPEND sources "${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp"
                            "${PROJECT_SOURCE_DIR}/tests/support/QuietXErrors.cpp")
    endif()
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    if(ARG_JUCE_MAIN)
        find_package(X11 REQUIRED)
        target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} tessolvik_juce X11::X11 GTest::gtest GTest::gmock)
        # Drawing tests save pictures here for a reader to look at.
        target_compile_definitions(${target} PRIVATE TESSOLVIK_PICTURE_DIR="${PROJECT_BINARY_DIR}/pictures")
    elseif(ARG_NO_GTEST_MAIN)
        target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    tessolvik_warnings(${target})
    set(properties)
    if(ARG_TIMEOUT)
        # The limits are set for a plain build; a sanitizer makes deep recursion and many small
        # allocations 10 to 50 times slower, and a busy machine slower still.
        set(timeout ${ARG_TIMEOUT})
        if(TESSOLVIK_SANITIZE OR TESSOLVIK_TSAN)
            math(EXPR timeout "${timeout} * 10")
        endif()
        set(properties PROPERTIES TIMEOUT ${timeout})
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600 ${properties})
endfunction()

# tessolvik_run_alone(<test>...)
# Tests that type into a field need their window to hold the keyboard focus of the display, which
# every test run by ctest shares: a window of another test taking the focus meanwhile gets the
# keys. CTest runs each of these with no other test beside it. Call it after the suites that hold
# the tests have been added in the same folder, so that their discovered tests exist.
function(tessolvik_run_alone)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/run_alone.cmake")
    set(content "")
    foreach(test IN LISTS ARGN)
        string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES RUN_SERIAL TRUE)\n")
    endforeach()
    file(WRITE "${script}" "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# tessolvik_add_benchmark(<target> <sources...> DEPENDS <libs...>)
function(tessolvik_add_benchmark target)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
    tessolvik_warnings(${target})
endfunction()
