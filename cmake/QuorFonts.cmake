# The engine's typefaces come from installed files (scripts/setup.sh) and are read by path:
# never a system lookup by name, which differs per machine.
find_file(QUOR_FONT_INTER_REGULAR NAMES Inter-Regular.otf Inter-Regular.ttf PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/inter NO_DEFAULT_PATH)
find_file(QUOR_FONT_INTER_BOLD NAMES Inter-Bold.otf Inter-Bold.ttf PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/inter NO_DEFAULT_PATH)
find_file(QUOR_FONT_JETBRAINS_MONO NAMES JetBrainsMono-Regular.ttf PATHS /usr/share/fonts/truetype/jetbrains-mono NO_DEFAULT_PATH)
find_file(QUOR_FONT_SPACE_GROTESK NAMES SpaceGrotesk_400Regular.ttf
          PATHS /usr/local/share/quor/npm/node_modules/@expo-google-fonts/space-grotesk/400Regular NO_DEFAULT_PATH)
find_file(QUOR_FONT_LATO_REGULAR NAMES Lato-Regular.ttf PATHS /usr/share/fonts/truetype/lato NO_DEFAULT_PATH)
find_file(QUOR_FONT_LATO_BOLD NAMES Lato-Bold.ttf PATHS /usr/share/fonts/truetype/lato NO_DEFAULT_PATH)

# quor_font_paths(<source file> <font variable>...)
# Compiles the source with each font's path as a definition of the variable's name.
function(quor_font_paths source)
    set(definitions "")
    foreach(font IN LISTS ARGN)
        if(${font})
            list(APPEND definitions "${font}=\"${${font}}\"")
        else()
            message(WARNING "${font}: font file not found; run scripts/setup.sh")
        endif()
    endforeach()
    set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS "${definitions}" SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
