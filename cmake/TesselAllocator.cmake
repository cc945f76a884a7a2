# The programs' allocator: jemalloc returning freed pages at once (docs/decisions.md has the
# measurement against glibc with trimming and mimalloc). The Sanitize build keeps the
# sanitizers' own allocator.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSEL_JEMALLOC IMPORTED_TARGET jemalloc)

function(tessel_use_program_allocator target)
  if(CMAKE_BUILD_TYPE STREQUAL "Sanitize" OR NOT TESSEL_JEMALLOC_FOUND)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/allocator/JemallocSettings.c)
  target_link_libraries(${target} PRIVATE PkgConfig::TESSEL_JEMALLOC)
endfunction()
