# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DSYMBOL=<name> -P embed_file.cmake
# Writes a C++ source holding the input file's bytes as `const std::span<const std::uint8_t>`.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _bytes "${_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _array "${_hex}")
# Sixteen bytes a line keep the generated file readable in a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " _array "${_array}")
get_filename_component(_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${_name} at build time; do not edit.
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {

namespace {
const std::uint8_t bytes[${_bytes}] = {
    ${_array}
};
} // namespace

extern const std::span<const std::uint8_t> ${SYMBOL};
const std::span<const std::uint8_t> ${SYMBOL}{bytes, sizeof bytes};

} // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
