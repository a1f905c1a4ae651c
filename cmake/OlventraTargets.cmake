# Helpers that keep each folder's CMakeLists short and alike.

# olventra_library(NAME <target> [FOLDERS <folders...>] [EXCLUDE <files...>] [DEPS <targets...>])
# Builds every .cpp of the calling folder (or of the named folders below it, "." for the folder
# itself), except the files EXCLUDE names, into one static library. Headers are included as
# "folder/file.h" from the source root.
function(olventra_library)
  cmake_parse_arguments(ARG "" "NAME" "FOLDERS;EXCLUDE;DEPS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ".")
  endif()
  set(_sources "")
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB _found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND _sources ${_found})
  endforeach()
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _sources "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
  if(_sources)
    add_library(${ARG_NAME} STATIC ${_sources})
    target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}/source")
    target_compile_options(${ARG_NAME} PRIVATE ${OLVENTRA_WARNINGS})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE "${PROJECT_SOURCE_DIR}/source")
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# olventra_test(<file.cpp> [LIBS <targets...>] [NEEDS_BUNDLE] [NEEDS_DISPLAY])
# NEEDS_DISPLAY: on Windows the program opens windows, run through tests/support/wine_display.
# One test executable per file, its cases registered with CTest one by one.
function(olventra_test file)
  cmake_parse_arguments(ARG "NEEDS_BUNDLE;NEEDS_DISPLAY" "" "LIBS" ${ARGN})
  get_filename_component(_name ${file} NAME_WE)
  add_executable(${_name} ${file})
  target_compile_options(${_name} PRIVATE ${OLVENTRA_WARNINGS})
  target_include_directories(${_name} PRIVATE "${PROJECT_SOURCE_DIR}/source" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_NEEDS_BUNDLE)
    add_dependencies(${_name} OLVENTRA olventra_moduleinfo)
    target_compile_definitions(${_name} PRIVATE OLVENTRA_BUNDLE_PATH="${OLVENTRA_BUNDLE_DIR}")
  endif()
  if(WIN32)
    # Under Wine each program runs once with all its cases: starting Wine per case would cost
    # seconds each. The program's own output names every case and failure.
    # A program that opens windows gets a display and a Wine prefix of its own.
    if(ARG_NEEDS_DISPLAY)
      add_test(NAME ${_name} COMMAND "${PROJECT_SOURCE_DIR}/tests/support/wine_display"
                                     "${PROJECT_BINARY_DIR}/wine-display" $<TARGET_FILE:${_name}>)
    else()
      add_test(NAME ${_name} COMMAND ${_name})
    endif()
    set_tests_properties(${_name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# olventra_bench(<file.cpp> [LIBS <targets...>])
function(olventra_bench file)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(_name ${file} NAME_WE)
  add_executable(${_name} ${file})
  target_compile_options(${_name} PRIVATE ${OLVENTRA_WARNINGS})
  target_include_directories(${_name} PRIVATE "${PROJECT_SOURCE_DIR}/source" "${PROJECT_SOURCE_DIR}/bench")
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

set(OLVENTRA_BUNDLE_DIR "${PROJECT_BINARY_DIR}/OLVENTRA.vst3")
include(GoogleTest)
