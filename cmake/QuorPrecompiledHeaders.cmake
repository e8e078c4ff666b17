# Precompiled headers: the JUCE module headers and the heavy standard headers are parsed once per
# build instead of once per unity batch and once per small program (each bench, replay and tool is
# one source that would otherwise read them all again: some four seconds of a five-second compile).
#
# A precompiled header is only usable by a compile with the same code-generation flags and the same
# definitions, so there are three, each built once by a small object library of its own and reused
# by every target of its kind (REUSE_FROM: one file of a few hundred MB each instead of one per
# target):
# - quor_pch_library: the area libraries and every other static or object library (-fPIC);
# - quor_pch_program: the programs, benches and fuzz replays (-fPIE);
# - quor_pch_test: the test programs (-fPIE, and gtest's and gmock's headers with gtest's
#   definitions: every test source reads them, some 1.3 s of each batch's compile). The other
#   programs do not take it: its larger file costs each of their compiles a quarter of a second.
# GCC's -Winvalid-pch (which CMake adds) warns of any compile that could not use its header, so a
# target whose flags drift from its kind shows in the build's warnings.
#
# They are on with the unity build (QUOR_PRECOMPILED_HEADERS follows QUOR_UNITY_BUILD): the build
# with unity batches off is the one that shows a missing include, which a header that every
# source sees first would hide.
option(QUOR_PRECOMPILED_HEADERS "Compile the JUCE and standard headers once per build" ${QUOR_UNITY_BUILD})

if(QUOR_PRECOMPILED_HEADERS AND NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(STATUS "Precompiled headers are off: ${CMAKE_CXX_COMPILER_ID} is neither GCC nor clang")
    set(QUOR_PRECOMPILED_HEADERS OFF)
endif()

# The headers every source of ours is compiled after: the JUCE modules most sources include, and
# the standard headers JUCE does not already bring in. Left out are the modules a few sources use:
# each would make every other compile read a larger file, and a module's declarations change
# what the others' sources mean (juce_dsp's SIMD overloads of jmin and jmax fail a call such as
# jmin<int64> that juce_core alone takes). gtest and gmock are in the tests' header only.
# Nothing here defines a static object: a source that does not use a header pays for reading it,
# nothing more.
set(QUOR_PRECOMPILED_HEADER_LIST
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <atomic> <chrono> <condition_variable> <deque> <fstream> <mutex> <optional> <random>
    <set> <thread> <unordered_map> <unordered_set>)

# What the test programs' header adds: every test source includes gtest, and the shared test
# support's headers gmock.
set(QUOR_PRECOMPILED_TEST_HEADER_LIST <gtest/gtest.h> <gmock/gmock.h>)

# The object libraries that build the precompiled headers. They compile nothing but an empty
# source, link nothing (an object library), and take quor_juce's definitions and include folders,
# the shared warning flags and, for the programs' and the tests' ones, the flag CMake gives an
# executable's sources (-fPIE) instead of a library's (-fPIC); the tests' one also takes gtest's
# and gmock's include folders and definitions (GTEST_HAS_PTHREAD), as the test programs do.
function(_quor_add_precompiled_header_hosts)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/quor_precompiled_header_host.cpp)
    file(WRITE ${empty} "// The precompiled headers' own compile: nothing but the headers.\n")

    set(kinds library program)
    if(QUOR_BUILD_TESTS)
        list(APPEND kinds test)
    endif()
    foreach(kind IN LISTS kinds)
        set(host quor_pch_${kind})
        add_library(${host} OBJECT ${empty})
        target_link_libraries(${host} PRIVATE quor_juce)
        target_compile_options(${host} PRIVATE $<TARGET_PROPERTY:quor_build_flags,INTERFACE_COMPILE_OPTIONS>)
        if(kind STREQUAL "library")
            target_compile_options(${host} PRIVATE ${QUOR_LIBRARY_SECTION_FLAGS})
        else()
            set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options(${host} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
        endif()
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            # Without it clang writes the header's time into the file and ccache cannot reuse it.
            target_compile_options(${host} PRIVATE -Xclang -fno-pch-timestamp)
        endif()
        set(headers ${QUOR_PRECOMPILED_HEADER_LIST})
        if(kind STREQUAL "test")
            target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
            list(APPEND headers ${QUOR_PRECOMPILED_TEST_HEADER_LIST})
        endif()
        target_precompile_headers(${host} PRIVATE ${headers})
    endforeach()
endfunction()

# The targets that a target links, directly or through the libraries it links.
function(_quor_linked_targets target out)
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(imported ${current} IMPORTED)
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(TARGET ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_quor_targets_below directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _quor_targets_below(${subdirectory} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# quor_own_juce_targets(<out>)
#
# Every static or object library and program of ours that is compiled against the JUCE modules
# (links quor_juce). Left out: quor_juce itself (the modules' own sources set their configuration
# before the headers, and each module's source is already one batch of the module's files), the
# plug-in's targets (JUCE compiles them with the plug-in's own identity macros and hidden
# symbols), shared libraries (hidden symbols too) and the precompiled headers' own hosts.
function(quor_own_juce_targets out)
    _quor_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(own "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(plugin ${target} JUCE_PRODUCT_NAME)
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR plugin
           OR target STREQUAL "quor_juce" OR target MATCHES "^quor_pch_")
            continue()
        endif()
        _quor_linked_targets(${target} linked)
        if("quor_juce" IN_LIST linked)
            list(APPEND own ${target})
        endif()
    endforeach()
    set(${out} ${own} PARENT_SCOPE)
endfunction()

# quor_precompile_headers_for_all_targets()
#
# Called at the end of the top-level CMakeLists.txt, when every target exists: each of our own
# targets compiled against JUCE (quor_own_juce_targets) reuses the precompiled header of its kind,
# the tests' one for a program that links gtest. Left out: any target or source with
# SKIP_PRECOMPILE_HEADERS.
function(quor_precompile_headers_for_all_targets)
    if(NOT QUOR_PRECOMPILED_HEADERS)
        return()
    endif()
    quor_own_juce_targets(targets)
    _quor_add_precompiled_header_hosts()
    foreach(target IN LISTS targets)
        get_target_property(skip ${target} SKIP_PRECOMPILE_HEADERS)
        if(skip)
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            set(host quor_pch_library)
        else()
            _quor_linked_targets(${target} linked)
            if("GTest::gtest" IN_LIST linked)
                set(host quor_pch_test)
            else()
                set(host quor_pch_program)
            endif()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${host})
    endforeach()
endfunction()
