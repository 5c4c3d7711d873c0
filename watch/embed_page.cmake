# Writes a C++ source that holds the page's HTML, style and script as string
# constants, so that Zunwatch carries its page inside the binary.
#   cmake -DOUTPUT=file.cpp -DHTML=page.html -DCSS=page.css -DSCRIPT=page.js -P embed_page.cmake
set(content "// Generated from the page's sources at build time; do not edit.\n#include \"page_template.h\"\n\nnamespace page_template {\n")
foreach(pair IN ITEMS "kHtml=${HTML}" "kCss=${CSS}" "kScript=${SCRIPT}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  file(READ "${path}" text)
  string(FIND "${text}" ")zunpage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} contains the end of the raw string")
  endif()
  string(APPEND content "const std::string_view ${name} = R\"zunpage(${text})zunpage\";\n")
endforeach()
string(APPEND content "}  // namespace page_template\n")
file(WRITE "${OUTPUT}.new" "${content}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
