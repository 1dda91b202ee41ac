# Small helpers shared by the CMake files of the tree.

# A library made of every .cpp below DIR (except EXCLUDE), with INCLUDE as its
# public include root. Sources are picked up by glob so that adding a file
# needs no edit here; CONFIGURE_DEPENDS re-runs the glob on every build.
function(torvane_glob_library name dir include_root)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LINK;PRIVATE_LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${include_root})
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
endfunction()

# Copies data/program/ beside the built programs whenever a file there changes.
function(torvane_copy_program_data)
  set(src ${CMAKE_SOURCE_DIR}/data/program)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${src}/*)
  set(stamp ${CMAKE_BINARY_DIR}/program_data.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} ${TORVANE_BIN_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Copying program data beside the programs")
  add_custom_target(program_data ALL DEPENDS ${stamp})
endfunction()

# A GoogleTest executable from every .cpp below DIR, registered with CTest.
# QT adds the shared Qt test main (offscreen application); otherwise gtest_main.
function(torvane_add_test_suite name dir)
  cmake_parse_arguments(ARG "QT" "" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TORVANE_BIN_DIR="${TORVANE_BIN_DIR}"
    TORVANE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE qt_test_main GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  add_dependencies(${name} program_data)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "TZ=UTC;QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# One Google Benchmark program per .cpp in bench/.
function(torvane_add_benchmark name src)
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE
    TORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TORVANE_BIN_DIR="${TORVANE_BIN_DIR}")
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARGN})
  add_dependencies(${name} program_data)
endfunction()
