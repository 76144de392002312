include(GoogleTest)

# tonlark_add_gtest(NAME SOURCES file... LIBS lib... [TIMEOUT seconds] [LABELS label...])
# One GoogleTest executable; every test in it becomes a CTest test with its own time-out.
# Label "desktop" marks tests that need Xvfb and run in real time.
function(tonlark_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main Threads::Threads)
  if(EMSCRIPTEN)
    # Under node: the real file system, the wasm compiled as it loads (node's fetch takes no
    # file path), the test's exit status.
    target_link_options(${name} PRIVATE -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sENVIRONMENT=node,worker
                        -sEXIT_RUNTIME=1 -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=4)
  endif()
  target_compile_definitions(${name} PRIVATE
      TONLARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TONLARK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
