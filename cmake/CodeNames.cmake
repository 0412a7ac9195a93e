# Writes the names of the completion codes, read from the headers that define them, as a C
# header and as a Java class, so that programs print a code's name beside its number from
# the headers themselves. Run by cmake/VriqCodeNames.cmake:
#   cmake -DHEADERS=a.h;b.h -DOUT_H=... -DOUT_JAVA=... -DJAVA_PACKAGE=... -P CodeNames.cmake
# A code is a `#define NAME (-N)` whose name holds _ERR_, and VRIQ_SUCCESS; two names for
# one number stop the build (the C switch below does not compile).
set(cases "")
set(sources "")
foreach(header ${HEADERS})
  file(STRINGS ${header} lines REGEX "^#define [A-Z0-9_]+ +\\(?-?[0-9]+\\)?")
  get_filename_component(shown ${header} NAME)
  string(APPEND sources " ${shown}")
  foreach(line ${lines})
    if(NOT line MATCHES "^#define ([A-Z0-9_]+) +\\(?(-?[0-9]+)\\)?")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(number ${CMAKE_MATCH_2})
    if(name STREQUAL "VRIQ_SUCCESS" OR (name MATCHES "_ERR_" AND number LESS 0))
      string(APPEND cases "    case ${number}: return \"${name}\";\n")
    endif()
  endforeach()
endforeach()

set(c_text "/* Made by the build (cmake/CodeNames.cmake) from${sources}: do not edit.
 * The name of a completion code, \"\" for a number no header names. */
#ifndef VRIQ_CODE_NAMES_H
#define VRIQ_CODE_NAMES_H

#include <stdint.h>

static inline const char* vriqCodeName(int32_t code) {
  switch (code) {
${cases}    default: return \"\";
  }
}

#endif
")
set(java_text "package ${JAVA_PACKAGE};

/** Made by the build (cmake/CodeNames.cmake) from${sources}: do not edit. */
final class CodeNames {
  private CodeNames() {}

  /** The name of a completion code, \"\" for a number no header names. */
  static String of(int code) {
    switch (code) {
${cases}      default: return \"\";
    }
  }
}
")
string(REPLACE "\n    case" "\n      case" java_text "${java_text}")
foreach(pair "OUT_H;c_text" "OUT_JAVA;java_text")
  list(GET pair 0 out)
  list(GET pair 1 text)
  if(${out})
    file(WRITE ${${out}}.tmp "${${text}}")
    file(COPY_FILE ${${out}}.tmp ${${out}} ONLY_IF_DIFFERENT)
    file(REMOVE ${${out}}.tmp)
  endif()
endforeach()
