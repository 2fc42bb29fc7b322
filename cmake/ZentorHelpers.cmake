# zentor_glob_library(<target> <STATIC|SHARED> <dir>)
# A library made of every .cpp/.c file directly in <dir> (tests and fuzz targets excluded),
# so a new unit only needs its files, not an edit here.
function(zentor_glob_library target kind dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "(_test|_fuzz)\\.(cpp|c)$")
  add_library(${target} ${kind} ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE zentor_warnings)
endfunction()

# zentor_add_tests(<dir> LIBS <libs...>)
# One test executable per *_test.cpp in <dir>; every gtest case becomes a ctest test.
# The test main (tests/support/TestMain.cpp) sets the offscreen platform and the source and
# program folders the tests read.
function(zentor_add_tests dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" prefix "${rel}")
    set(exe "t_${prefix}_${name}")
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} test_support GTest::gtest GTest::gmock zentor_warnings)
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${ARG_LABELS}")
  endforeach()
endfunction()

# zentor_add_fuzz_targets(<library> <dir>)
# With ZENTOR_FUZZ on (clang), one libFuzzer program per *_fuzz.cpp in <dir>, in build/fuzz/.
# They link a copy of <library> compiled with coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer, so the library the program and the tests use stays as it is.
function(zentor_add_fuzz_targets lib dir)
  if(NOT ZENTOR_FUZZ)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  if(NOT fuzzers)
    return()
  endif()
  set(sanitize -fsanitize=address,undefined -fno-omit-frame-pointer)
  get_target_property(srcs ${lib} SOURCES)
  get_target_property(links ${lib} LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  list(REMOVE_ITEM links zentor_warnings)
  add_library(${lib}_fuzzing STATIC ${srcs})
  target_include_directories(${lib}_fuzzing PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${lib}_fuzzing PUBLIC ${sanitize} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${lib}_fuzzing PUBLIC ${sanitize})
  target_link_libraries(${lib}_fuzzing PUBLIC ${links} PRIVATE zentor_warnings)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${lib}_fuzzing zentor_warnings)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()
