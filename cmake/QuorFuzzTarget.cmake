# Fuzz targets: one source with libFuzzer's entry point (LLVMFuzzerTestOneInput) per reader of
# outside bytes, under its area's fuzz/ folder.
#
# quor_add_fuzz_target(<name> SOURCE <file>
#                      LIBS <libraries...>
#                      SEEDS <folders...>
#                      [SOURCES <files...>] [FIXTURES <ctest fixtures...>])
#
# - Always: the replay program <name>-replay, the source with tools/fuzz/ReplayMain.cpp as its
#   main() (any compiler, no libFuzzer), linked with LIBS (the area libraries, so nothing is
#   compiled twice), and the CTest test fuzz.<name> (label "fuzz") that replays every SEEDS
#   folder and the target's saved findings, <area>/fuzz/findings/<name>/ (each a former crash,
#   hang or blow-up, kept so it never comes back). FIXTURES names CTest fixtures the replay
#   needs, such as generated seed folders.
# - With -DQUOR_BUILD_FUZZERS=ON and clang: the libFuzzer program <name> for long runs, built
#   from the source and SOURCES with the fuzzer and address+undefined sanitizers and linked
#   with the same LIBS. In that build every area library is compiled with the coverage
#   instrumentation and the same sanitizers (quor_instrument_for_fuzzing, called by
#   quor_add_area), so libFuzzer sees the code an input reaches in any area, and the sanitizers
#   check it. The CTest test fuzz.<name>.libfuzzer runs it once over the same folders;
#   scripts/check_fuzz_coverage.py (the CTest test FuzzProgramsSeeTheCodeTheyFeed) fails a
#   program whose coverage counters fall below its floor in scripts/fuzz_coverage_floors.txt.
#
# A target added this way is compiled by every build, so one that stops compiling fails CI.
option(QUOR_BUILD_FUZZERS "Also build the libFuzzer programs (clang only)" OFF)

set(QUOR_FUZZ_INSTRUMENTED OFF)
if(QUOR_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(QUOR_FUZZ_INSTRUMENTED ON)
endif()

# The fuzz folder's programs each link every instrumented area statically: with the default
# linker and a position-independent executable one took 165 MB (48 MB of it dynamic
# relocations) and 11 s, and the folder's 70 programs filled a CI machine's disk. lld without
# PIE and with unreferenced sections dropped makes the same program 88 MB in 1.5 s.
set(QUOR_FUZZ_LINK_OPTIONS "")
if(QUOR_FUZZ_INSTRUMENTED)
    find_program(QUOR_LLD NAMES ld.lld)
    if(NOT QUOR_LLD)
        message(FATAL_ERROR "The libFuzzer programs link with lld (Debian package lld): scripts/setup.sh installs it")
    endif()
    set(QUOR_FUZZ_LINK_OPTIONS -fuse-ld=lld -no-pie -Wl,--gc-sections)
endif()

# quor_instrument_for_fuzzing(<library>)
#
# In the libFuzzer build: the library's own sources get libFuzzer's coverage counters and
# comparison hooks (-fsanitize=fuzzer-no-link) and the address and undefined-behaviour checks.
# Whatever links it links the sanitizers' runtimes; the runtimes also answer the coverage
# hooks, so the replay programs (no libFuzzer main) link and run. JUCE's module library stays
# uninstrumented: no reader of ours is in it, and it is the heaviest code to compile.
function(quor_instrument_for_fuzzing library)
    if(QUOR_FUZZ_INSTRUMENTED)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
        target_link_options(${library} INTERFACE -fsanitize=address,undefined)
    endif()
endfunction()

# The replay programs' main(), compiled once.
if(QUOR_BUILD_TESTS)
    add_library(quor_fuzz_replay_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/ReplayMain.cpp)
    target_link_libraries(quor_fuzz_replay_main PRIVATE quor_build_flags)
endif()

# No display unless one is named, for every fuzz program and replay and every benchmark
# (tools/fuzz/FuzzNoDisplay.cpp), compiled once; the programs link quor_tools for it.
add_library(quor_fuzz_no_display OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/FuzzNoDisplay.cpp)
target_include_directories(quor_fuzz_no_display PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quor_fuzz_no_display PRIVATE quor_build_flags)

# The undefined-behaviour checker's default options for the fuzz folder's programs and replays
# (tools/fuzz/FuzzSanitizerOptions.cpp: a report ends the program). A sanitizer build's programs
# get the same options from its own defaults object (QuorBuildFlags.cmake).
set(QUOR_FUZZ_SANITIZER_OPTIONS "")
if(QUOR_FUZZ_INSTRUMENTED AND QUOR_SANITIZE STREQUAL "")
    add_library(quor_fuzz_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/FuzzSanitizerOptions.cpp)
    target_compile_definitions(quor_fuzz_sanitizer_options PRIVATE QUOR_SANITIZER_FOLDER="${CMAKE_CURRENT_LIST_DIR}/sanitizers")
    set(QUOR_FUZZ_SANITIZER_OPTIONS $<TARGET_OBJECTS:quor_fuzz_sanitizer_options>)
endif()

# A libFuzzer program links every instrumented area with the sanitizer runtimes: one link takes
# gigabytes, so at most a few run at once, whatever the build's job count (15 at once ran a
# 24 GB machine out of memory and the kernel killed the linker).
set_property(GLOBAL APPEND PROPERTY JOB_POOLS quor_fuzz_link=4)

function(quor_add_fuzz_target name)
    cmake_parse_arguments(FUZZ "" "SOURCE" "SOURCES;LIBS;SEEDS;FIXTURES" ${ARGN})

    if(NOT FUZZ_SOURCE OR NOT FUZZ_SEEDS)
        message(FATAL_ERROR "quor_add_fuzz_target(${name}): SOURCE and SEEDS are required")
    endif()

    set(source ${FUZZ_SOURCE})
    if(NOT IS_ABSOLUTE ${source})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()

    if(QUOR_BUILD_TESTS)
        set(replay ${name}-replay)
        add_executable(${replay} ${source} ${FUZZ_SOURCES} $<TARGET_OBJECTS:quor_fuzz_replay_main> $<TARGET_OBJECTS:quor_fuzz_no_display>
                       ${QUOR_FUZZ_SANITIZER_OPTIONS})
        target_link_libraries(${replay} PRIVATE ${FUZZ_LIBS} quor_tools quor_build_flags)
        target_link_options(${replay} PRIVATE ${QUOR_FUZZ_LINK_OPTIONS})
        target_include_directories(${replay} PRIVATE ${PROJECT_SOURCE_DIR})
        set_target_properties(${replay} PROPERTIES UNITY_BUILD OFF JOB_POOL_LINK quor_fuzz_link)
        set_property(GLOBAL APPEND PROPERTY QUOR_FUZZ_REPLAY_PROGRAMS ${replay})

        set(folders "")
        foreach(folder IN LISTS FUZZ_SEEDS)
            if(NOT IS_ABSOLUTE ${folder})
                set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
            endif()
            if(NOT folder MATCHES "^${PROJECT_BINARY_DIR}" AND NOT IS_DIRECTORY ${folder})
                message(FATAL_ERROR "quor_add_fuzz_target(${name}): seed folder ${folder} does not exist")
            endif()
            list(APPEND folders ${folder})
        endforeach()

        set(findings ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/findings/${name})
        if(IS_DIRECTORY ${findings})
            list(APPEND folders ${findings})
        endif()

        # Through a temporary folder of its own that must be empty at its end: what a target
        # made there for all its inputs its destructors remove when the replay ends (exit()).
        add_test(NAME fuzz.${name} COMMAND ${QUOR_LEAVES_NOTHING} $<TARGET_FILE:${replay}> ${folders}
                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
        set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600
                             ENVIRONMENT "QUOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUOR_BINARY_DIR=${PROJECT_BINARY_DIR}")
        if(FUZZ_FIXTURES)
            set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED "${FUZZ_FIXTURES}")
        endif()
    endif()

    if(QUOR_FUZZ_INSTRUMENTED)
        set(options -fsanitize=fuzzer,address,undefined)
        add_executable(${name} ${source} ${FUZZ_SOURCES} $<TARGET_OBJECTS:quor_fuzz_no_display> ${QUOR_FUZZ_SANITIZER_OPTIONS})
        target_compile_options(${name} PRIVATE ${options})
        target_link_options(${name} PRIVATE ${options} ${QUOR_FUZZ_LINK_OPTIONS})
        target_link_libraries(${name} PRIVATE ${FUZZ_LIBS} quor_tools quor_build_flags)
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
        set_target_properties(${name} PROPERTIES UNITY_BUILD OFF JOB_POOL_LINK quor_fuzz_link)
        set_property(GLOBAL APPEND PROPERTY QUOR_FUZZ_PROGRAMS ${name})

        # The libFuzzer program runs the same inputs once (-runs=0): its sanitizers and its exit
        # path (libFuzzer ends the process with exit()) see what the replay cannot.
        if(QUOR_BUILD_TESTS)
            add_test(NAME fuzz.${name}.libfuzzer
                     COMMAND ${QUOR_LEAVES_NOTHING} $<TARGET_FILE:${name}> -runs=0
                             -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${folders}
                     WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
            set_tests_properties(fuzz.${name}.libfuzzer PROPERTIES LABELS fuzz TIMEOUT 600
                                 ENVIRONMENT "QUOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUOR_BINARY_DIR=${PROJECT_BINARY_DIR}")
            if(FUZZ_FIXTURES)
                set_tests_properties(fuzz.${name}.libfuzzer PROPERTIES FIXTURES_REQUIRED "${FUZZ_FIXTURES}")
            endif()
        endif()
    endif()
endfunction()

# quor_add_decoder_fuzz_target(<name> SOURCE <file> LIBS <libraries...> SEEDS <sub-folder>)
#
# A decoder fuzz target: its seeds are the sub-folder quor-fuzz-seeds writes (the CTest fixture
# fuzz_decoder_seeds, compression/CMakeLists.txt).
function(quor_add_decoder_fuzz_target name)
    cmake_parse_arguments(DECODER "" "SOURCE;SEEDS" "LIBS" ${ARGN})
    quor_add_fuzz_target(${name} SOURCE ${DECODER_SOURCE} LIBS ${DECODER_LIBS}
                         SEEDS ${PROJECT_BINARY_DIR}/fuzz-seeds/${DECODER_SEEDS} FIXTURES fuzz_decoder_seeds)
endfunction()
