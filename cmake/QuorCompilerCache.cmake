# ccache for every compile when it is installed. juce_core uses __DATE__, so time
# macros must not defeat the cache; BASEDIR makes hits independent of the checkout path.
# pch_defines lets a compile that uses a precompiled header (cmake/QuorPrecompiledHeaders.cmake)
# hit: ccache cannot see the macros the header defines, and the header's file is in the hash.
# The inode cache keeps that file's hash (some hundred MB) between compiles: without it every
# compile of a warm re-build read and hashed the whole file again, which made the re-build of
# three areas' tests and replays take twice the CPU time it took without precompiled headers.
find_program(QUOR_CCACHE ccache)
if(QUOR_CCACHE)
    set(_quor_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=1
        CCACHE_INODECACHE=true
        ${QUOR_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_quor_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_quor_launcher})
    message(STATUS "ccache: ${QUOR_CCACHE}")
endif()
