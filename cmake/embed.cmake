# Writes a C++ source that holds a file's bytes: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Made by the build from ${INPUT}.\n#include <string_view>\nstatic const char k${NAME}[] = {${bytes} 0};\nextern const std::string_view ${NAME}(k${NAME}, sizeof k${NAME} - 1);\n")
