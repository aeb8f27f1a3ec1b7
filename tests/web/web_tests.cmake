# Tests of the WebAssembly build: the number forms under node (GoogleTest built from Debian's
# sources with em++), then the page in headless Chromium.
set(GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build with em++")
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own sources do not build warning-free with this clang.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -Wno-error)
endforeach()

add_executable(dalven_number_tests ${CMAKE_SOURCE_DIR}/tests/console/numbers_test.cpp)
target_include_directories(dalven_number_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(dalven_number_tests PRIVATE dalven_core gtest gtest_main)
target_link_options(dalven_number_tests PRIVATE -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0)
add_test(NAME web.numbers COMMAND dalven_number_tests)
set_tests_properties(web.numbers PROPERTIES TIMEOUT 600)

# The page in a real browser; skipped (and said so) where Chromium or the test's npm packages
# are missing.

set(DALVEN_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The native build whose tests export the screens the page must show")
add_test(NAME web.browser
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tests/web/run.mjs ${DALVEN_SITE_DIR} ${DALVEN_NATIVE_BUILD}/web-screens)
set_tests_properties(web.browser PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
