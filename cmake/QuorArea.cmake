# Sources per unity batch. Each batch pays once for what every one of its sources reads: the
# precompiled header's load and the templates its inline code instantiates at the end of each
# compile (about a second, however small the batch), the area's own headers, and the optimised
# copy of each inline function the batch calls. Sixteen halves those repeats against eight; the
# largest compile still needs less than the two GB a build job is given (README), and the largest
# areas still have nine to fourteen batches each to share between the cores.
set(QUOR_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of our own libraries and programs")

# The start of every test's command: the test runs with a temporary folder of its own that must
# be empty when it ends (scripts/without_leftovers.sh), so a test that leaves a file or a folder
# in the temporary folder fails, naming them.
set(QUOR_LEAVES_NOTHING sh ${PROJECT_SOURCE_DIR}/scripts/without_leftovers.sh)

# quor_tests_leave_nothing_behind(<test program>)
#
# The same for each test CTest finds in the program (gtest_discover_tests, which reads this
# before it).
function(quor_tests_leave_nothing_behind program)
    set_target_properties(${program} PROPERTIES CROSSCOMPILING_EMULATOR "${QUOR_LEAVES_NOTHING}")
endfunction()

# quor_add_area(<name> [DEPS targets...] [TEST_DEPS targets...]
#                [FOLDERS sub-folders...] [EXCLUDE_FOLDERS sub-folders...] [NO_TESTS])
#
# Builds every .cpp below the area's folder (except tests/) into the static
# library quor_<name>, and every .cpp below <area>/tests into the test program
# <name>_tests, registered with CTest under the label <name>. New files are picked
# up on the next build without touching any CMakeLists.txt.
#
# An area names the sub-folders its library takes (FOLDERS) or leaves out (EXCLUDE_FOLDERS:
# programs with a main() of their own); NO_TESTS leaves its tests to another area's test
# program. DEPS are the libraries below.
function(quor_add_area name)
    cmake_parse_arguments(AREA "NO_TESTS" "" "DEPS;TEST_DEPS;FOLDERS;EXCLUDE_FOLDERS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})

    if(AREA_FOLDERS)
        set(sources "")
        foreach(folder IN LISTS AREA_FOLDERS)
            file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${dir}/${folder}/*.cpp ${dir}/${folder}/*.h)
            list(APPEND sources ${folder_sources})
        endforeach()
    else()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    endif()
    list(FILTER sources EXCLUDE REGEX "^${dir}/tests/")
    foreach(folder IN LISTS AREA_EXCLUDE_FOLDERS)
        list(FILTER sources EXCLUDE REGEX "^${dir}/${folder}/")
    endforeach()

    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(NOT cpp_sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/quor_${name}_area.cpp)
        file(WRITE ${stub} "// The ${name} area has no compiled sources yet.\n")
        list(APPEND sources ${stub})
    endif()

    add_library(quor_${name} STATIC ${sources})
    target_include_directories(quor_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quor_${name} PUBLIC quor_juce quor_build_flags ${AREA_DEPS})
    target_compile_options(quor_${name} PRIVATE ${QUOR_LIBRARY_SECTION_FLAGS})
    set_target_properties(quor_${name} PROPERTIES UNITY_BUILD ${QUOR_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${QUOR_UNITY_BATCH_SIZE})
    # In the libFuzzer build the fuzz programs see (and the sanitizers check) every area's code.
    quor_instrument_for_fuzzing(quor_${name})

    if(NOT QUOR_BUILD_TESTS OR AREA_NO_TESTS)
        return()
    endif()

    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/tests/*.h)
    set(test_cpp ${test_sources})
    list(FILTER test_cpp INCLUDE REGEX "\\.cpp$")
    if(NOT test_cpp)
        return()
    endif()

    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE quor_${name} quor_test_support ${AREA_TEST_DEPS})
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ${QUOR_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${QUOR_UNITY_BATCH_SIZE})
    quor_tests_leave_nothing_behind(${name}_tests)
    gtest_discover_tests(${name}_tests
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        PROPERTIES LABELS ${name} ENVIRONMENT "QUOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUOR_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# quor_add_area_library(<target> FOLDER <sub-folder> [DEPS targets...])
#
# A second library of the area that calls it: every .cpp below the sub-folder (which the area's
# own library leaves out with EXCLUDE_FOLDERS), built as the area's library is. For code that
# brings system libraries only some programs link (tools/opengl, scripting/opengl: OpenGL).
function(quor_add_area_library target)
    cmake_parse_arguments(PART "" "FOLDER" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${PART_FOLDER}/*.cpp
                                                ${CMAKE_CURRENT_SOURCE_DIR}/${PART_FOLDER}/*.h)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC quor_juce quor_build_flags ${PART_DEPS})
    target_compile_options(${target} PRIVATE ${QUOR_LIBRARY_SECTION_FLAGS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUOR_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${QUOR_UNITY_BATCH_SIZE})
    quor_instrument_for_fuzzing(${target})
endfunction()

# quor_add_private_display_tests(<executable> <test name> <label> SOURCES files... LIBS targets...
#                                [GTK_TESTS gtest patterns...])
#
# A test program that sends real mouse and key input (xdotool): it gets an X display of its own
# (scripts/with_x_display.sh), as input sent to a display other tests' windows share would land
# in those windows.
# It runs alone (RUN_SERIAL), not beside the rest of the suite, and ends what each of its tests
# left of its input before the next one (test_support/private_display).
#
# GTK_TESTS names the program's tests that start GTK (a web view). Under a sanitizer they run as
# an entry of their own, <test name>WithGtk, with the runtime options QUOR_GTK_TEST_ENVIRONMENT
# holds (cmake/QuorBuildFlags.cmake says why), as cmake/sanitizers/GtkTestOptions.cmake.in does
# for the area programs. The rest of the program keeps the plain options: under the address
# sanitizer the full unwinder those tests take costs many times more per allocation (the
# components' program, whose 83 tests take six minutes with the fast one, had run 25 after four
# minutes with the full one).
function(quor_add_private_display_tests executable test_name label)
    cmake_parse_arguments(PDT "" "" "SOURCES;LIBS;GTK_TESTS" ${ARGN})
    add_executable(${executable} ${PDT_SOURCES} $<TARGET_OBJECTS:quor_real_input_guard>)
    target_link_libraries(${executable} PRIVATE ${PDT_LIBS} quor_test_support)
    set(display_command ${QUOR_DISPLAY_COMMAND} $<TARGET_FILE:${executable}>)

    set(test_names ${test_name})
    if(PDT_GTK_TESTS AND QUOR_GTK_TEST_ENVIRONMENT)
        list(JOIN PDT_GTK_TESTS ":" gtk_filter)
        add_test(NAME ${test_name} COMMAND ${QUOR_LEAVES_NOTHING} ${display_command} --gtest_filter=-${gtk_filter})
        add_test(NAME ${test_name}WithGtk COMMAND ${QUOR_LEAVES_NOTHING} ${display_command} --gtest_filter=${gtk_filter})
        set_tests_properties(${test_name}WithGtk PROPERTIES ENVIRONMENT_MODIFICATION "${QUOR_GTK_TEST_ENVIRONMENT}")
        list(APPEND test_names ${test_name}WithGtk)
    else()
        add_test(NAME ${test_name} COMMAND ${QUOR_LEAVES_NOTHING} ${display_command})
    endif()
    # Real input waits for X events that a machine busy with other tests delivers late: these
    # programs run on their own, not beside the rest of the suite.
    set_tests_properties(${test_names} PROPERTIES LABELS ${label} TIMEOUT 600 RUN_SERIAL TRUE)
endfunction()

# quor_add_test_without_a_display(<test name> <area> <gtest filter>)
#
# Runs the tests of the area's program that the filter names with DISPLAY unset, as a headless
# host, a render farm or a build machine runs the code: the entry fails where they skip (a test
# that found a display after all) or where the filter names none.
function(quor_add_test_without_a_display test_name area filter)
    if(NOT TARGET ${area}_tests)
        return()
    endif()
    add_test(NAME ${test_name} COMMAND ${QUOR_LEAVES_NOTHING} env -u DISPLAY -u QUOR_REQUIRE_DISPLAY $<TARGET_FILE:${area}_tests> --gtest_filter=${filter})
    set_tests_properties(${test_name} PROPERTIES LABELS ${area} TIMEOUT 120 FAIL_REGULAR_EXPRESSION "SKIPPED|No tests ran")
endfunction()

# quor_unity_batches_for_all_targets()
#
# Called at the end of the top-level CMakeLists.txt, when every target exists: each of our own
# targets compiled against JUCE (quor_own_juce_targets) that does not say itself whether it is
# built in unity batches (the areas do, and the fuzz programs and the script and node test
# libraries say no) is built in batches of QUOR_UNITY_BATCH_SIZE, as the areas are: the test
# support, the host and the programs with real input have dozens of sources each, and each
# compile of its own would pay again for every header its sources share.
function(quor_unity_batches_for_all_targets)
    quor_own_juce_targets(targets)
    foreach(target IN LISTS targets)
        get_target_property(unity ${target} UNITY_BUILD)
        if(unity STREQUAL "unity-NOTFOUND")
            set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUOR_UNITY_BUILD}
                                  UNITY_BUILD_BATCH_SIZE ${QUOR_UNITY_BATCH_SIZE})
        endif()
    endforeach()
endfunction()
