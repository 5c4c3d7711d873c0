# Writes a C++ source that holds the page's HTML, style and script as string
# constants, so that Zunwatch carries its page inside the binary. The script
# is made of parts, given in order and separated by commas, joined as they
# are. The
# script's @WORD_LAYOUT@ becomes the instruction word's bit layout, read from
# the header that defines it, so that the page decodes words as the tools
# encode them.
#   cmake -DOUTPUT=file.cpp -DHTML=page.html -DCSS=page.css -DSCRIPT=part.js,part.js -DLAYOUT_HEADER=instruction.h
#         -P embed_page.cmake

# The value of `inline constexpr std::uint32_t NAME = VALUE;` in the header.
file(READ "${LAYOUT_HEADER}" header)
function(layout_constant name out)
  string(REGEX MATCH "constexpr std::uint32_t ${name} = ([0-9]+);" found "${header}")
  if(NOT found)
    message(FATAL_ERROR "${LAYOUT_HEADER} has no ${name} = NUMBER")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
set(layout "")
foreach(pair IN ITEMS "fieldBits=kFieldBits" "aLowShift=kALowShift" "bModeShift=kBModeShift"
                      "aModeShift=kAModeShift" "modifierShift=kModifierShift" "opcodeShift=kOpcodeShift"
                      "threeBitMask=kThreeBitMask")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 name)
  layout_constant(${name} value)
  string(APPEND layout "${key}: ${value}, ")
endforeach()
string(REGEX MATCH "kEmptyInstruction\\{0x[0-9a-fA-F]+u, (0x[0-9a-fA-F]+)u\\}" found "${header}")
if(NOT found)
  message(FATAL_ERROR "${LAYOUT_HEADER} has no kEmptyInstruction{LOW, HIGH}")
endif()
string(APPEND layout "emptyHigh: ${CMAKE_MATCH_1}")
set(content "// Generated from the page's sources at build time; do not edit.\n#include \"page_template.h\"\n\nnamespace page_template {\n")
string(REPLACE "," ";" script_parts "${SCRIPT}")
foreach(pair IN ITEMS "kHtml=${HTML}" "kCss=${CSS}" "kScript=${script_parts}")
  string(REPLACE "=" ";" pair "${pair}")
  list(POP_FRONT pair name)
  set(text "")
  foreach(path IN LISTS pair)
    file(READ "${path}" part)
    string(APPEND text "${part}")
  endforeach()
  if(name STREQUAL "kScript")
    string(REPLACE "@WORD_LAYOUT@" "{${layout}}" text "${text}")
  endif()
  string(FIND "${text}" ")zunpage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name}: a part contains the end of the raw string")
  endif()
  string(APPEND content "const std::string_view ${name} = R\"zunpage(${text})zunpage\";\n")
endforeach()
string(APPEND content "}  // namespace page_template\n")
file(WRITE "${OUTPUT}.new" "${content}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
