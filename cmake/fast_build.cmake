# Build-speed levers for the test tree: unity batches for every target of several sources, shared
# precompiled headers for the others, line-table debug information and a faster linker. The release tree builds without the
# first two, so a source that leans on a header it does not include still fails there.

if(THC_TESTS)
  set(_thc_fast_default ON)
else()
  set(_thc_fast_default OFF)
endif()
option(THC_FAST_BUILD "Precompiled headers and unity batches (default: on in the test tree)" ${_thc_fast_default})
set(THC_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set(THC_UNITY_MIN_SOURCES 2 CACHE STRING "A target with at least this many sources builds in unity batches")
# scripts/mutate's tree names the libraries it puts faults in: a fault then rebuilds its own source,
# not the batch of eight around it.
set(THC_UNITY_OFF "" CACHE STRING "Targets that compile their sources one by one all the same")

if(THC_SANITIZE OR THC_TSAN)
  # Sanitizer reports need file and line, not the types and locals of every frame; line tables cut
  # the compile and link work of the test tree. -DTHC_FULL_DEBUG_INFO=ON brings the rest back.
  option(THC_FULL_DEBUG_INFO "Full debug information in the sanitizer tree" OFF)
  if(NOT THC_FULL_DEBUG_INFO)
    add_compile_options(-g1)
  endif()
endif()

if(THC_FAST_BUILD)
  # Standard and test-framework headers every source pays for, parsed once per tree: libraries share
  # one header built as position-independent code, tests one with the test framework, fuzz targets
  # and programs one without it (its macros must match where a header is used). Only targets that
  # compile their sources one by one use them: a batch parses its headers once anyway, and loading
  # the large precompiled file costs it more than it saves. The ccache
  # sloppiness lets the compiler cache accept sources compiled with them; its depend mode keys a
  # result on the compiler's own dependency list, so a miss costs no extra preprocessor run. That
  # mode hashes the headers after the compile: a header changed meanwhile (several hands edit the
  # shared checkout, and every clone shares the cache) is caught only by the cache's own check of
  # header times, which stays on; without it the old object was kept under the new header and a
  # later build linked two layouts of one class.
  if(CCACHE_PROGRAM)
    set(_thc_launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      CCACHE_DEPEND=1 ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_thc_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_thc_launcher})
    if(THC_TESTS)
      add_test(NAME compiler_cache_edit_race
        COMMAND ${PROJECT_SOURCE_DIR}/cmake/tests/compiler_cache_edit_race.sh
          ${PROJECT_BINARY_DIR}/compiler_cache_edit_race ${_thc_launcher})
      set_tests_properties(compiler_cache_edit_race PROPERTIES LABELS build)
    endif()
  endif()

  find_program(THC_LLD ld.lld)
  if(THC_LLD)
    add_link_options(-fuse-ld=lld)
  endif()

  set(THC_PCH_STD
    <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <map> <memory> <optional> <span> <string> <string_view> <utility> <vector>)
  set(_thc_pch_stub ${PROJECT_BINARY_DIR}/pch_stub.cpp)
  file(CONFIGURE OUTPUT ${_thc_pch_stub} CONTENT "int main() { return 0; }\n")

  add_library(thc_pch_library STATIC ${_thc_pch_stub})
  target_compile_options(thc_pch_library PRIVATE ${THC_WARNINGS})
  target_include_directories(thc_pch_library PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_precompile_headers(thc_pch_library PRIVATE ${THC_PCH_STD})

  if(THC_TESTS)
    add_executable(thc_pch_program ${_thc_pch_stub})
    target_compile_options(thc_pch_program PRIVATE ${THC_WARNINGS})
    target_include_directories(thc_pch_program PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_precompile_headers(thc_pch_program PRIVATE ${THC_PCH_STD})

    add_executable(thc_pch_test ${_thc_pch_stub})
    target_compile_options(thc_pch_test PRIVATE ${THC_WARNINGS})
    target_include_directories(thc_pch_test PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(thc_pch_test PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(thc_pch_test PRIVATE ${THC_PCH_STD} <filesystem> <fstream> <sstream>
      <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endif()

# thc_fast_unity(target): a target of several sources builds them in batches, so the headers and
# the template code they share are compiled once a batch. Generated sources stay out: their
# generator already writes a few large units, each with the same file-local helpers. The batches are
# written here rather than by CMake's own unity build, whose batches include each source by its
# absolute path: a batch that names its sources from the source root is the same file in every clone,
# so a clone at another path builds from the compiler cache that another clone filled.
function(thc_fast_unity name)
  if(name IN_LIST THC_UNITY_OFF)
    # Its sources stay compiled here even where another target batches the same files (a batch
    # marks the files it includes as headers, and that mark is the folder's, not the target's).
    get_target_property(sources ${name} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      set_property(GLOBAL APPEND PROPERTY THC_UNBATCHED_SOURCES ${path})
    endforeach()
    return()
  endif()
  get_target_property(sources ${name} SOURCES)
  set(count 0)
  foreach(source IN LISTS sources)
    get_source_file_property(generated ${source} GENERATED)
    if(NOT generated AND source MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count GREATER_EQUAL THC_UNITY_MIN_SOURCES)
    set_target_properties(${name} PROPERTIES THC_UNITY ON)
    # At the end of the folder's list file, once thc_unity_skip has named the sources kept apart (a
    # deferred call expands its arguments when it runs: the name goes in now).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _thc_write_unity_batches [[${name}]])")
  endif()
endfunction()

function(_thc_write_unity_batches name)
  get_target_property(sources ${name} SOURCES)
  get_property(unbatched GLOBAL PROPERTY THC_UNBATCHED_SOURCES)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/unity/${name})
  set(batch 0)
  set(in_batch 0)
  set(text "")
  set(batches "")
  foreach(source IN LISTS sources)
    get_source_file_property(generated ${source} GENERATED)
    get_source_file_property(apart ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(generated OR apart OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path IN_LIST unbatched)
      continue()
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND text "#include \"${path}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL THC_UNITY_BATCH)
      file(CONFIGURE OUTPUT ${folder}/batch_${batch}.cpp CONTENT "${text}" @ONLY)
      list(APPEND batches ${folder}/batch_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(text "")
    endif()
  endforeach()
  if(in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${folder}/batch_${batch}.cpp CONTENT "${text}" @ONLY)
    list(APPEND batches ${folder}/batch_${batch}.cpp)
  endif()
  target_sources(${name} PRIVATE ${batches})
endfunction()

# thc_fast_library(target): a library builds in batches, or alone shares the library header.
function(thc_fast_library name)
  if(NOT THC_FAST_BUILD)
    return()
  endif()
  thc_fast_unity(${name})
  get_target_property(batched ${name} THC_UNITY)
  if(NOT batched)
    target_precompile_headers(${name} REUSE_FROM thc_pch_library)
  endif()
endfunction()

# thc_fast_executable(target TEST|PROGRAM): an executable builds in batches, or alone shares a header:
# a test the test header, a fuzz target or program the standard one.
function(thc_fast_executable name kind)
  if(NOT THC_FAST_BUILD OR NOT THC_TESTS)
    return()
  endif()
  thc_fast_unity(${name})
  get_target_property(batched ${name} THC_UNITY)
  if(NOT batched)
    if(kind STREQUAL "TEST")
      target_precompile_headers(${name} REUSE_FROM thc_pch_test)
    else()
      target_precompile_headers(${name} REUSE_FROM thc_pch_program)
    endif()
  elseif(kind STREQUAL "TEST" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every test source is an included file, and the compiler then reports each
    # fixture of an anonymous namespace as a header type with internal linkage; the check guards
    # headers, which the release tree and a build without batches still compile with it.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# thc_unity_skip(target source...): sources whose file-local names clash with a neighbour's build on
# their own. A test missing from this tree (the release tree has none) is passed over.
function(thc_unity_skip name)
  if(NOT THC_FAST_BUILD OR NOT TARGET ${name})
    return()
  endif()
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
