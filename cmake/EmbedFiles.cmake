# Writes a C++ source that holds the bytes of the files under SOURCE_DIR, for the site tool.
# Run as: cmake -DSOURCE_DIR=dir -DOUTPUT=file.cpp -P EmbedFiles.cmake
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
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
  "// Generated from site/ at build time.\n"
  "#include \"site/site_files.hpp\"\n\n"
  "namespace tallibox {\nnamespace {\n${arrays}}  // namespace\n\n"
  "const std::vector<SiteFile>& SiteFiles() {\n"
  "  static const std::vector<SiteFile> files = {\n${entries}  };\n"
  "  return files;\n}\n\n}  // namespace tallibox\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
