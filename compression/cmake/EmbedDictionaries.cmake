# cmake -DINPUT_DIR=<folder of *.dict> -DOUTPUT=<file.cpp> -DNAMES=a,b -P EmbedDictionaries.cmake
# Writes the dictionaries as byte arrays declared in compression/dictionaries/DictionaryData.h.
set(body "// Generated from the trained dictionaries at build time; do not edit.\n")
string(APPEND body "#include \"compression/dictionaries/DictionaryData.h\"\n\nnamespace quor::dictionary_data\n{\n")

string(REPLACE "," ";" NAMES "${NAMES}")
foreach(name IN LISTS NAMES)
    file(READ "${INPUT_DIR}/${name}.dict" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
    string(APPEND body "const unsigned char ${name}[] = {\n    ${bytes}\n};\nconst size_t ${name}Size = ${size};\n\n")
endforeach()

string(APPEND body "} // namespace quor::dictionary_data\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
