# Shared helpers for the Fennorbeck libraries, tests, fuzzers and benchmarks.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# Emscripten uses its own sysroot and must not see all of /usr/include: give it a folder
# of links to just the header-only libraries the engine uses.
set(FENNORBECK_SYSINC "${CMAKE_BINARY_DIR}/sysinc")
if(EMSCRIPTEN)
  file(MAKE_DIRECTORY "${FENNORBECK_SYSINC}/eigen3")
  foreach(_item boost nlohmann nanoflann.hpp stb CGAL)
    if(EXISTS "/usr/include/${_item}" AND NOT EXISTS "${FENNORBECK_SYSINC}/${_item}")
      file(CREATE_LINK "/usr/include/${_item}" "${FENNORBECK_SYSINC}/${_item}" SYMBOLIC)
    endif()
  endforeach()
  if(NOT EXISTS "${FENNORBECK_SYSINC}/eigen3/Eigen")
    file(CREATE_LINK "/usr/include/eigen3/Eigen" "${FENNORBECK_SYSINC}/eigen3/Eigen" SYMBOLIC)
  endif()
endif()

# Header-only third-party includes, the same way natively and under emscripten.
function(fennorbeck_use_header_libs target)
  if(EMSCRIPTEN)
    target_include_directories(${target} SYSTEM PUBLIC "${FENNORBECK_SYSINC}" "${FENNORBECK_SYSINC}/eigen3")
  else()
    target_include_directories(${target} SYSTEM PUBLIC /usr/include/eigen3)
  endif()
endfunction()

# fennorbeck_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(fennorbeck_add_test name)
  if(NOT FENNORBECK_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# fennorbeck_add_fuzzer(NAME SOURCE f.cpp LIBS lib1 CORPUS dir)
# The corpus folder is committed; `make test` replays it and fuzzes briefly.
function(fennorbeck_add_fuzzer name)
  if(NOT FENNORBECK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCE})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY FENNORBECK_FUZZERS "${name}|$<TARGET_FILE:${name}>|${F_CORPUS}")
endfunction()

# fennorbeck_add_benchmark(NAME SOURCES a.cpp LIBS lib1)
function(fennorbeck_add_benchmark name)
  if(NOT FENNORBECK_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()

# Sanitizer flags for the whole fuzz build (libraries too, so coverage reaches them).
if(FENNORBECK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# fennorbeck_library(TARGET DEPS dep1 dep2)
# One static library per folder, assembled by convention so that adding a file never needs a
# CMake edit:
#   src/**/*.cpp             library sources (none yet: no target is defined)
#   include/                 public headers
#   tests/<area>/*.cpp       one GoogleTest executable per area: <target>_<area>_tests
#   fuzz/<name>.cpp          one libFuzzer target per file, corpus in fuzz/corpus/<name>/
function(fennorbeck_library target)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  # A library without sources yet is not defined at all, so nothing empty gets linked; it
  # appears with its first source file.
  if(NOT _srcs)
    return()
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  fennorbeck_use_header_libs(${target})
  if(L_DEPS)
    target_link_libraries(${target} PUBLIC ${L_DEPS})
  endif()

  file(GLOB _areas LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*")
  foreach(_area ${_areas})
    if(IS_DIRECTORY "${_area}")
      file(GLOB_RECURSE _tsrcs CONFIGURE_DEPENDS "${_area}/*.cpp")
      if(_tsrcs)
        get_filename_component(_name "${_area}" NAME)
        fennorbeck_add_test(${target}_${_name}_tests SOURCES ${_tsrcs} LIBS ${target})
        if(TARGET ${target}_${_name}_tests)
          target_compile_definitions(${target}_${_name}_tests PRIVATE
            FENNORBECK_TEST_DATA="${_area}/data")
        endif()
      endif()
    endif()
  endforeach()

  file(GLOB _fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp")
  foreach(_f ${_fuzzers})
    get_filename_component(_name "${_f}" NAME_WE)
    file(RELATIVE_PATH _corpus "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${_name}")
    fennorbeck_add_fuzzer(fuzz_${_name} SOURCE "${_f}" LIBS ${target} CORPUS "${_corpus}")
  endforeach()
endfunction()
