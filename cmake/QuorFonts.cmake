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

# Source Code Pro (CFF outlines) from the npm package the set-up script installs beside Space Grotesk.
find_file(QUOR_FONT_SOURCE_CODE_PRO_REGULAR NAMES SourceCodePro-Regular.otf
          PATHS /usr/local/share/quor/npm/node_modules/source-code-pro/OTF NO_DEFAULT_PATH)
find_file(QUOR_FONT_SOURCE_CODE_PRO_BOLD NAMES SourceCodePro-Bold.otf
          PATHS /usr/local/share/quor/npm/node_modules/source-code-pro/OTF NO_DEFAULT_PATH)

# quor_embed_font_files(<target> <namespace> <symbol>=<font variable>...)
# Compiles each font file's bytes into the target at build time as
#   const unsigned char <namespace>::<symbol>[]; const std::size_t <namespace>::<symbol>Size;
# A font that was not found becomes an empty array (size 0) with a configure warning.
function(quor_embed_font_files target namespace)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts)
    file(MAKE_DIRECTORY ${dir})
    foreach(pair IN LISTS ARGN)
        string(REGEX REPLACE "=.*$" "" symbol "${pair}")
        string(REGEX REPLACE "^.*=" "" variable "${pair}")
        set(out ${dir}/${symbol}.cpp)
        if(${variable})
            add_custom_command(OUTPUT ${out}
                COMMAND ${CMAKE_COMMAND} -DINPUT=${${variable}} -DOUTPUT=${out} -DSYMBOL=${symbol} -DNAMESPACE=${namespace}
                        -P ${PROJECT_SOURCE_DIR}/cmake/QuorEmbedBinary.cmake
                DEPENDS ${${variable}} ${PROJECT_SOURCE_DIR}/cmake/QuorEmbedBinary.cmake
                COMMENT "Embedding ${symbol}" VERBATIM)
        else()
            message(WARNING "${variable}: font file not found, ${symbol} is embedded empty; run scripts/setup.sh")
            file(WRITE ${out} "#include <cstddef>\nnamespace ${namespace} {\nextern const unsigned char ${symbol}[];\nextern const std::size_t ${symbol}Size;\nconst unsigned char ${symbol}[] = { 0 };\nconst std::size_t ${symbol}Size = 0;\n}\n")
        endif()
        target_sources(${target} PRIVATE ${out})
        set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
    endforeach()
endfunction()
