# The JDK: found from the real path of javac (no JAVA_HOME), so that a link farm such as
# /usr/bin/javac leads to the JDK that owns it. A missing JDK stops the configure: the
# natives are never dropped without a word.
find_program(VRIQ_JAVAC javac)
if(NOT VRIQ_JAVAC)
  message(FATAL_ERROR "VRIQ_JAVA is ON but no javac is on PATH: install a JDK 17 "
                      "(scripts/install-deps) or configure with -DVRIQ_JAVA=OFF")
endif()
file(REAL_PATH ${VRIQ_JAVAC} vriq_javac_real)
get_filename_component(vriq_jdk_bin ${vriq_javac_real} DIRECTORY)
get_filename_component(VRIQ_JDK_HOME ${vriq_jdk_bin} DIRECTORY)
set(VRIQ_JAVA_EXE ${VRIQ_JDK_HOME}/bin/java)
set(VRIQ_JAR_EXE ${VRIQ_JDK_HOME}/bin/jar)
set(VRIQ_JNI_INCLUDE_DIRS ${VRIQ_JDK_HOME}/include ${VRIQ_JDK_HOME}/include/linux)
foreach(f ${VRIQ_JDK_HOME}/include/jni.h ${VRIQ_JDK_HOME}/include/linux/jni_md.h ${VRIQ_JAVA_EXE} ${VRIQ_JAR_EXE})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "VRIQ_JAVA is ON but the JDK at ${VRIQ_JDK_HOME} (from ${VRIQ_JAVAC}) "
                        "has no ${f}: install a full JDK 17 or configure with -DVRIQ_JAVA=OFF")
  endif()
endforeach()
message(STATUS "JDK: ${VRIQ_JDK_HOME}")

# The classes of the binding, and the JNI header javac writes for them: the natives include
# it, so that a native whose arguments differ from its Java declaration does not compile.
set(VRIQ_JAR ${CMAKE_BINARY_DIR}/java/vriq.jar)
set(VRIQ_JNI_HEADER_DIR ${CMAKE_BINARY_DIR}/java/include)
file(GLOB_RECURSE vriq_java_classes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/*.java)
add_custom_command(
  OUTPUT ${VRIQ_JAR} ${VRIQ_JNI_HEADER_DIR}/com_talvor_security_japi_pki_VRIQAPI.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/java/classes
  COMMAND ${VRIQ_JAVAC} --release 17 -Xlint:all -Werror -d ${CMAKE_BINARY_DIR}/java/classes
          -h ${VRIQ_JNI_HEADER_DIR} ${vriq_java_classes}
  COMMAND ${VRIQ_JAR_EXE} cf ${VRIQ_JAR} -C ${CMAKE_BINARY_DIR}/java/classes .
  DEPENDS ${vriq_java_classes}
  COMMENT "Building java/vriq.jar")
add_custom_target(vriq_jar ALL DEPENDS ${VRIQ_JAR})

# The binding's API documentation, build/java/api/, made with every doclint check on and
# warnings as errors, so that a broken or missing comment fails the build.
set(VRIQ_JAVADOC_EXE ${VRIQ_JDK_HOME}/bin/javadoc)
if(NOT EXISTS ${VRIQ_JAVADOC_EXE})
  message(FATAL_ERROR "VRIQ_JAVA is ON but the JDK at ${VRIQ_JDK_HOME} has no javadoc: install a full JDK 17 "
                      "or configure with -DVRIQ_JAVA=OFF")
endif()
set(vriq_javadoc_stamp ${CMAKE_BINARY_DIR}/java/api/index.html)
add_custom_command(
  OUTPUT ${vriq_javadoc_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/java/api
  COMMAND ${VRIQ_JAVADOC_EXE} --release 17 -Xdoclint:all -Werror -quiet -d ${CMAKE_BINARY_DIR}/java/api
          ${vriq_java_classes}
  DEPENDS ${vriq_java_classes}
  COMMENT "Building java/api (javadoc)")
add_custom_target(vriq_javadoc ALL DEPENDS ${vriq_javadoc_stamp})
