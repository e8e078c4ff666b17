# Flags every target of ours shares: warnings, and the optional sanitizers.
add_library(quor_build_flags INTERFACE)
target_compile_options(quor_build_flags INTERFACE -Wall -Wextra)

# The libraries the plug-in links put every function and every datum in a section of its own,
# so the plug-in's link (--gc-sections) drops what nothing reaches instead of keeping every
# object file whole: a smaller library whose code pages hold less unused code between the
# functions an instance runs (fewer pages read in). Programs built on the same libraries
# (tests, tools) are linked as before.
set(QUOR_LIBRARY_SECTION_FLAGS -ffunction-sections -fdata-sections)

if(QUOR_SANITIZE STREQUAL "address")
    # JUCE's FLAC reader shifts negative values left on every decode; that check is
    # off so FLAC tests can run under the sanitizers at all.
    set(_quor_san -fsanitize=address,undefined -fno-sanitize=shift-base -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(QUOR_SANITIZE STREQUAL "thread")
    set(_quor_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUOR_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUOR_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(_quor_san)
    # Sanitizers must cover the framework too, so they go on every target.
    add_compile_options(${_quor_san} -g)
    add_link_options(${_quor_san})
endif()
