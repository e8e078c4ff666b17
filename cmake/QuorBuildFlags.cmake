# Flags every target of ours shares: warnings, and the optional sanitizers.
add_library(quor_build_flags INTERFACE)
target_compile_options(quor_build_flags INTERFACE -Wall -Wextra)

# The build scripts (and so CI) turn warnings of the project's own code into errors, so a new
# warning stops the change that brings it; JUCE's and the system's headers are system headers
# and never count. A plain configure keeps warnings as warnings, for other compilers' new ones.
option(QUOR_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" OFF)
if(QUOR_WARNINGS_AS_ERRORS)
    target_compile_options(quor_build_flags INTERFACE -Werror)
endif()

# The libraries the plug-in links put every function and every datum in a section of its own,
# so the plug-in's link (--gc-sections) drops what nothing reaches instead of keeping every
# object file whole: a smaller library whose code pages hold less unused code between the
# functions an instance runs (fewer pages read in). Programs built on the same libraries
# (tests, tools) are linked as before.
set(QUOR_LIBRARY_SECTION_FLAGS -ffunction-sections -fdata-sections)

if(QUOR_SANITIZE STREQUAL "address")
    # JUCE's FLAC reader shifts negative values left on every decode; that check is
    # off so FLAC tests can run under the sanitizers at all.
    # Undefined behaviour is recoverable so that cmake/sanitizers/ubsan.supp can name third-party
    # code; the runtime's defaults (SanitizerDefaults.cpp) still end the program at any other.
    set(_quor_san -fsanitize=address,undefined -fno-sanitize=shift-base -fno-omit-frame-pointer -fsanitize-recover=undefined)
elseif(QUOR_SANITIZE STREQUAL "thread")
    set(_quor_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUOR_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUOR_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(_quor_san)
    # Sanitizers must cover the framework too, so they go on every target.
    # Every test and replay program links the whole instrumented tree, so a sanitizer build
    # folder holds well over a hundred programs of a few hundred MB each; three things keep it
    # within the disk:
    # - debug info is kept to line tables and function names (-g1, which follows and so
    #   overrides the build type's -g): all a symbolized sanitizer stack needs;
    # - the debug sections are compressed in objects (-gz) and in linked programs;
    # - the relative relocations of the sanitizers' per-check data (a third of each program as
    #   plain .rela.dyn entries) are packed (DT_RELR, read by glibc 2.36's loader);
    # - the linker drops the functions nothing reaches (the libraries have a section per
    #   function, QUOR_LIBRARY_SECTION_FLAGS): instrumented, JUCE's unused code is most of a
    #   program's text.
    add_compile_options(${_quor_san} -g1 -gz=zlib)
    # The defaults object below also replaces dlclose (it keeps GL drivers loaded); the
    # libraries that call it are opened at run time, so the program exports it by name.
    add_link_options(${_quor_san} -gz=zlib -Wl,--compress-debug-sections=zlib -Wl,-z,pack-relative-relocs -Wl,--gc-sections
                     -Wl,--export-dynamic-symbol=dlclose)

    # Every program gets the runtimes' default options and suppression files.
    add_library(quor_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizers/SanitizerDefaults.cpp)
    target_compile_definitions(quor_sanitizer_defaults PRIVATE QUOR_SANITIZER_FOLDER="${CMAKE_CURRENT_LIST_DIR}/sanitizers")
    target_sources(quor_build_flags INTERFACE $<TARGET_OBJECTS:quor_sanitizer_defaults>)

    # The tests that start GTK (a web view) take runtime options of their own (QuorArea.cmake and
    # cmake/sanitizers/GtkTestOptions.cmake.in give them to those tests only):
    # - address: GLib, GTK and the accessibility bridge GTK loads are built without frame
    #   pointers, so the fast unwinder that records each allocation's stack stops at g_malloc and
    #   a block they keep at exit has no frame a suppression could name short of every GLib
    #   allocation (ours too). Those tests record their allocations with the full unwinder, and
    #   lsan.supp names the library function that keeps the block; it costs many times more per
    #   allocation, so no other test takes it.
    # - thread: tsan.supp with tsan_gtk.supp after it, whose entries name what WebKitGTK's and
    #   GLib's own threads report but that only a system call can name (the file says why); in
    #   any other test a race of ours on those calls is still reported. And GLib's slices come
    #   from malloc (G_SLICE=always-malloc), which the detector follows: GLib's own slab hands a
    #   block one thread freed to another thread under GLib's uninstrumented locks, so GObject
    #   clearing a new instance looked like a race with the block's last user.
    if(QUOR_SANITIZE STREQUAL "address")
        set(QUOR_GTK_TEST_ENVIRONMENT "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    else()
        set(_quor_gtk_supp ${PROJECT_BINARY_DIR}/sanitizers/tsan-gtk-tests.supp)
        file(READ ${CMAKE_CURRENT_LIST_DIR}/sanitizers/tsan.supp _quor_tsan_entries)
        file(READ ${CMAKE_CURRENT_LIST_DIR}/sanitizers/tsan_gtk.supp _quor_tsan_gtk_entries)
        file(WRITE ${_quor_gtk_supp} "${_quor_tsan_entries}\n${_quor_tsan_gtk_entries}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     ${CMAKE_CURRENT_LIST_DIR}/sanitizers/tsan.supp ${CMAKE_CURRENT_LIST_DIR}/sanitizers/tsan_gtk.supp)
        set(QUOR_GTK_TEST_ENVIRONMENT "TSAN_OPTIONS=string_append::suppressions=${_quor_gtk_supp}" "G_SLICE=set:always-malloc")
    endif()

    # Preloaded after the address sanitizer's runtime into host programs that are not built with
    # it (PreloadedRuntimeStart.cpp says why); the runtime calls into it while it starts, so it
    # is built without the sanitizers.
    if(QUOR_SANITIZE STREQUAL "address")
        add_library(quor_preloaded_runtime_start SHARED ${CMAKE_CURRENT_LIST_DIR}/sanitizers/PreloadedRuntimeStart.cpp)
        set_target_properties(quor_preloaded_runtime_start PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra" LINK_OPTIONS "")
    endif()
endif()
