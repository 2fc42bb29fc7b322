# zentor_glob_library(<target> <STATIC|SHARED> <dir>)
# A library made of every .cpp/.c file directly in <dir> (tests and fuzz targets excluded),
# so a new unit only needs its files, not an edit here.
function(zentor_glob_library target kind dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "(_test|_fuzz)\\.(cpp|c)$")
  add_library(${target} ${kind} ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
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
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${ARG_LABELS}")
  endforeach()
endfunction()
