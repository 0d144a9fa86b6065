# What keeps a cold build of the whole tree short on a small machine (CI has two cores):
# the heaviest headers precompiled once per target that has enough files to repay it, and a
# faster linker where there is one.
option(ZATRA_PCH "Precompile the heaviest headers (nlohmann/json, sigc++, the standard library, gtest)" ON)
option(ZATRA_FAST_LINKER "Link with lld when the compiler can use it" ON)

if(ZATRA_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" ZATRA_HAVE_LLD)
  if(ZATRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# ccache caches a compile that uses a precompiled header only when told to overlook the
# header's defines and times.
if(ZATRA_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# A precompiled header costs about as much as three of the files using it save, so only
# targets with this many files get one.
set(ZATRA_PCH_MIN_SOURCES 4)

# Gives every library and program under `dir` (and its subfolders) with enough files its
# precompiled headers; test programs get the test framework's too. Called once the targets
# exist, so the folders' own CMake files need not know.
function(zatra_precompile_tree dir)
  if(NOT ZATRA_PCH)
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS ZATRA_PCH_MIN_SOURCES)
      continue()
    endif()
    target_precompile_headers(${t} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/precompiled.hpp")
    get_target_property(links ${t} LINK_LIBRARIES)
    if("GTest::gtest" IN_LIST links)
      target_precompile_headers(${t} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zatra_precompile_tree("${sub}")
  endforeach()
endfunction()
