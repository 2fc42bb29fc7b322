# Build-wide switches: warnings, sanitizers, fuzz targets.

# Warnings: every target of ours links zentor_warnings (the helpers do it; targets made with
# plain add_library/add_executable get it at the end of configuration, see
# zentor_link_warnings_everywhere).
add_library(zentor_warnings INTERFACE)
target_compile_options(zentor_warnings INTERFACE -Wall -Wextra)

# Sanitizers for the whole build: -DZENTOR_SANITIZE=address,undefined (any list -fsanitize=
# takes). Every object and every link gets them, so libraries and programs agree. Use a build
# folder of its own (scripts/build picks build-asan when ZENTOR_SANITIZE is in the environment).
set(ZENTOR_SANITIZE "" CACHE STRING "Sanitizers for the whole build, as -fsanitize= takes them (e.g. address,undefined)")
if(ZENTOR_SANITIZE)
  set(zentor_sanitize ${ZENTOR_SANITIZE})
  # g++'s "undefined" leaves out float-to-integer overflow, which clang's includes; the readers
  # convert numbers from files, so ask for it with either compiler.
  if(",${ZENTOR_SANITIZE}," MATCHES ",undefined," AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND zentor_sanitize ",float-cast-overflow")
  endif()
  message(STATUS "Sanitizers: ${zentor_sanitize}")
  add_compile_options(-fsanitize=${zentor_sanitize} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${zentor_sanitize})
endif()

# Fuzz targets (libFuzzer) need clang; they are built by default when the compiler is clang.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(zentor_fuzz_default ON)
else()
  set(zentor_fuzz_default OFF)
endif()
option(ZENTOR_FUZZ "Build the libFuzzer targets (needs clang)" ${zentor_fuzz_default})
if(ZENTOR_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZENTOR_FUZZ needs clang as the C++ compiler (CXX=clang++ CC=clang)")
endif()

# zentor_link_warnings_everywhere(<dir>)
# Links zentor_warnings to every library and program defined in <dir> and below that does not
# link it yet. Called once, deferred to the end of the top-level configuration.
function(zentor_link_warnings_everywhere dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      get_target_property(links ${t} LINK_LIBRARIES)
      if(NOT "zentor_warnings" IN_LIST links)
        set_property(TARGET ${t} APPEND PROPERTY LINK_LIBRARIES zentor_warnings)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zentor_link_warnings_everywhere(${sub})
  endforeach()
endfunction()
