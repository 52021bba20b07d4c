# Writes INPUT as the definition of assets::iconData into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "#include \"assets/icon_data.h\"\n\nnamespace assets {\n\n"
  "extern const unsigned char iconBytes[${size}] = {\n${bytes}\n};\n"
  "const std::span<const unsigned char> iconData(iconBytes, ${size});\n\n}  // namespace assets\n")
