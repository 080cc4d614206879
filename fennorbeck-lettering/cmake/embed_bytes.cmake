# Writes a C++ source that holds the bytes of INPUT as `fennorbeck::lettering::detail::SYMBOL`.
#   cmake -DINPUT=font.ttf -DOUTPUT=font.cpp -DSYMBOL=name -P embed_bytes.cmake
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
# 0xAB, per byte; a line break every 32 bytes keeps the file readable for tools.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _list "${_hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" _list "${_list}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n"
  "namespace fennorbeck::lettering::detail {\n"
  "extern const std::uint8_t ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_size;\n"
  "alignas(4) const std::uint8_t ${SYMBOL}[] = {\n${_list}\n};\n"
  "const std::size_t ${SYMBOL}_size = ${_bytes};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
