# The sources are small, so most of the time for one goes into the headers that all of them share.
option(OSTREL_UNITY "Compile the sources of each folder as one unit" ON)

# ostrel_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [TESTS ...] [TEST_DEPS ...])
#
# Declares the library ostrel::<name> of one folder and, from TESTS, its test program <name>_test.
# PUBLIC names what its headers use, PRIVATE what only its sources use.
function(ostrel_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE;TESTS;TEST_DEPS")

  add_library(ostrel_${name} STATIC ${arg_SOURCES})
  add_library(ostrel::${name} ALIAS ostrel_${name})
  target_include_directories(ostrel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ostrel_${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  set_target_properties(ostrel_${name} PROPERTIES
    UNITY_BUILD ${OSTREL_UNITY} UNITY_BUILD_BATCH_SIZE 0)

  if(BUILD_TESTING AND arg_TESTS)
    add_executable(${name}_test ${arg_TESTS})
    target_link_libraries(${name}_test PRIVATE ostrel::${name} ostrel::testing ${arg_TEST_DEPS})
    target_compile_options(${name}_test PRIVATE -O0) # Optimising test bodies only costs build time.
    add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
  endif()
endfunction()
