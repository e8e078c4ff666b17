# cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<name> -DNAMESPACE=<ns> -P QuorEmbedBinary.cmake
# Writes the file's bytes as a C++ array and its size (see quor_embed_font_files).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" numDigits)
math(EXPR numBytes "${numDigits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nnamespace ${NAMESPACE} {\n"
     "extern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n"
     "const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\nconst std::size_t ${SYMBOL}Size = ${numBytes};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
