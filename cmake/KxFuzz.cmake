# Fuzz targets and their corpora.
#
# kx_fuzz_target(NAME SOURCES file.cpp... LIBRARIES lib... [CORPUS dir] [DICT file])
#
# SOURCES define LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize);
# KX_SOURCE_DIR names the source tree for fixtures.
# CORPUS defaults to fuzz/corpus/NAME. Every build (gcc or clang, normal or
# sanitizer) gets replay_NAME, which feeds every file of the corpus to the
# target once, and the test fuzz_corpus.NAME that runs it. With KX_FUZZ on
# clang there is also fuzz_NAME, the libFuzzer program that scripts/fuzz.sh runs.
set(KX_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
file(WRITE ${KX_FUZZ_LIST} "")

function(kx_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS;DICT" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "kx_fuzz_target(${name}): no seed corpus at ${F_CORPUS}")
  endif()

  add_executable(replay_${name} ${F_SOURCES})
  target_compile_definitions(replay_${name} PRIVATE KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(replay_${name} PRIVATE ${F_LIBRARIES} kx_fuzz_replay)
  set_target_properties(replay_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(KX_TESTS)
    add_test(NAME fuzz_corpus.${name} COMMAND replay_${name} ${F_CORPUS})
  endif()

  if(KX_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_compile_definitions(fuzz_${name} PRIVATE KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBRARIES} -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set(dict "-")
    if(F_DICT)
      set(dict ${F_DICT})
    endif()
    file(APPEND ${KX_FUZZ_LIST} "${name} ${CMAKE_BINARY_DIR}/fuzz/fuzz_${name} ${F_CORPUS} ${dict}\n")
  endif()
endfunction()
