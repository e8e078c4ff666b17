# Flags every target of ours shares: warnings, and the optional sanitizers.
add_library(quor_build_flags INTERFACE)
target_compile_options(quor_build_flags INTERFACE -Wall -Wextra)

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
