# Writes a C++ source that holds the bytes of the files under SOURCE_DIR: the list FUNCTION()
# of TYPE entries {path, data, size} that HEADER declares.
# Run as: cmake -DSOURCE_DIR=dir -DOUTPUT=file.cpp -DHEADER=x/y.hpp -DFUNCTION=Files -DTYPE=File
#         [-DPATTERN=*.js] -P EmbedFiles.cmake
if(NOT PATTERN)
  set(PATTERN "*")
endif()
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${PATTERN}")
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${SOURCE_DIR}/${name}" content HEX)
  string(LENGTH "${content}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Generated at build time by cmake/EmbedFiles.cmake.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace tallibox {\nnamespace {\n${arrays}}  // namespace\n\n"
  "const std::vector<${TYPE}>& ${FUNCTION}() {\n"
  "  static const std::vector<${TYPE}> files = {\n${entries}  };\n"
  "  return files;\n}\n\n}  // namespace tallibox\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
