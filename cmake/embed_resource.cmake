# cmake -DINPUT=file -DOUTPUT=out.cpp -DTYPE=name -DID=number -P embed_resource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
set(sym "resource_${TYPE}_${ID}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.\n"
"#include \"platform/resources.h\"\n"
"namespace {\n"
"// One NUL byte past the end so text resources can be read as C strings.\n"
"const unsigned char ${sym}[] = {\n${bytes}0x00};\n"
"const nc::platform::ResourceRegistrar ${sym}_reg(\"${TYPE}\", ${ID}, ${sym}, ${size});\n"
"}\n")
