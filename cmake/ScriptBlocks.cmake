# Writes a C++ source that holds the script blocks of the pages, put together from the .block
# files under SOURCE_DIR, each with the Content-Security-Policy sources that let it run: the
# SHA-256 of its text as the browser reads it and of each event handler it names.
# Run as: cmake -DSOURCE_DIR=dir -DOUTPUT=file.cpp -P ScriptBlocks.cmake
#
# A .block file is read line by line: a line beginning with "#" is a note; a line ending in ".js"
# stands for the lines of that file (a path under SOURCE_DIR); "handler: TEXT" names the text of
# an event handler attribute that the elements of the block's pages carry; every other line is a
# line of the block as it stands.

set(kBase64 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")

# The base64 text of the bytes that `hex` spells.
function(hex_to_base64 hex out)
  set(text "")
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    math(EXPR left "${length} - ${at}")
    if(left GREATER_EQUAL 6)
      set(take 6)
    else()
      set(take ${left})
    endif()
    string(SUBSTRING "${hex}" ${at} ${take} group)
    math(EXPR value "0x${group} << (4 * (6 - ${take}))")
    math(EXPR chars "${take} / 2 + 1")
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${kBase64}" ${index} 1 char)
        string(APPEND text "${char}")
        math(EXPR chars "${chars} - 1")
      else()
        string(APPEND text "=")
      endif()
    endforeach()
    math(EXPR at "${at} + ${take}")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# "'sha256-…'" for the text.
function(hash_source text out)
  string(SHA256 hex "${text}")
  hex_to_base64("${hex}" base64)
  set(${out} "'sha256-${base64}'" PARENT_SCOPE)
endfunction()

set(kDelimiter ")tallibox_script\"")
file(GLOB_RECURSE blocks RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.block")
list(SORT blocks)
set(entries "")
foreach(name IN LISTS blocks)
  file(READ "${SOURCE_DIR}/${name}" manifest)
  string(REPLACE "\r" "" manifest "${manifest}")
  set(text "")
  set(handlers "")
  while(NOT manifest STREQUAL "")
    string(FIND "${manifest}" "\n" end)
    if(end EQUAL -1)
      set(line "${manifest}")
      set(manifest "")
    else()
      string(SUBSTRING "${manifest}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${manifest}" ${next} -1 manifest)
    endif()
    if(line MATCHES "^#")
      continue()
    elseif(line MATCHES "^handler: (.*)$")
      hash_source("${CMAKE_MATCH_1}" source)
      string(APPEND handlers " ${source}")
    elseif(line MATCHES "\\.js$")
      # As the page writes it, line by line; the browser reads every line end as LF.
      file(READ "${SOURCE_DIR}/${line}" content)
      string(REPLACE "\r\n" "\n" content "${content}")
      string(REPLACE "\r" "\n" content "${content}")
      if(NOT content STREQUAL "" AND NOT content MATCHES "\n$")
        string(APPEND content "\n")
      endif()
      string(APPEND text "${content}")
    else()
      string(APPEND text "${line}\n")
    endif()
  endwhile()
  string(FIND "${text}" "${kDelimiter}" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the text that ends the generated string")
  endif()
  # The script's text runs from the line end of the <SCRIPT> tag's line.
  hash_source("\n${text}" sources)
  if(NOT handlers STREQUAL "")
    string(APPEND sources "${handlers} 'unsafe-hashes'")
  endif()
  string(APPEND entries "    {\"${name}\", R\"tallibox_script(${text}${kDelimiter},\n"
                        "     \"${sources}\"},\n")
endforeach()

file(WRITE "${OUTPUT}.new"
  "// Generated at build time by cmake/ScriptBlocks.cmake.\n"
  "#include \"scripts/script_blocks.hpp\"\n\n"
  "namespace tallibox {\n\n"
  "const std::vector<ScriptBlock>& ScriptBlocks() {\n"
  "  static const std::vector<ScriptBlock> blocks = {\n${entries}  };\n"
  "  return blocks;\n}\n\n}  // namespace tallibox\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
