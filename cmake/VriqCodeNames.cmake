# The names of the completion codes, made from the headers that define them at build time
# (cmake/CodeNames.cmake): generated/vriq_code_names.h for C and C++ (target
# vriq_code_names) and generated/java/vriqdemo/CodeNames.java for the Java walk-through.
set(VRIQ_CODE_HEADERS ${CMAKE_SOURCE_DIR}/include/vriq/vriq_codes.h
                      ${CMAKE_SOURCE_DIR}/platform/directory/include/kvr/zqc.h)
set(VRIQ_CODE_NAMES_H ${CMAKE_BINARY_DIR}/generated/vriq_code_names.h)
set(VRIQ_CODE_NAMES_JAVA ${CMAKE_BINARY_DIR}/generated/java/vriqdemo/CodeNames.java)
add_custom_command(
  OUTPUT ${VRIQ_CODE_NAMES_H} ${VRIQ_CODE_NAMES_JAVA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/java/vriqdemo
  COMMAND ${CMAKE_COMMAND} "-DHEADERS=${VRIQ_CODE_HEADERS}" -DOUT_H=${VRIQ_CODE_NAMES_H}
          -DOUT_JAVA=${VRIQ_CODE_NAMES_JAVA} -DJAVA_PACKAGE=vriqdemo -P ${CMAKE_SOURCE_DIR}/cmake/CodeNames.cmake
  DEPENDS ${VRIQ_CODE_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/CodeNames.cmake
  COMMENT "Writing the completion code names"
  VERBATIM)
add_custom_target(vriq_code_names_gen DEPENDS ${VRIQ_CODE_NAMES_H} ${VRIQ_CODE_NAMES_JAVA})
add_library(vriq_code_names INTERFACE)
target_include_directories(vriq_code_names INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(vriq_code_names vriq_code_names_gen)
