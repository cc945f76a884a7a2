# tessel_add_csharp_module(NAME out.dll SOURCES a.cs ... [REFERENCES Tessel.Api.dll System.Core.dll ...] [FOR target ...])
# Compiles a C# library with mcs at build time into the current binary dir, with Mono
# debug symbols beside it (out.dll.mdb). Tessel.Api.dll in REFERENCES means the API
# assembly built by this tree; other references go to mcs as given. Creates the custom
# target <stem>_dll, makes each FOR target depend on it, and sets <stem>_DLL_PATH in the
# caller's scope.
find_program(TESSEL_MCS mcs REQUIRED)

function(tessel_add_csharp_module)
  cmake_parse_arguments(CS "" "NAME" "SOURCES;REFERENCES;FOR" ${ARGN})
  get_filename_component(stem ${CS_NAME} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${CS_NAME})
  set(refs)
  set(deps)
  foreach(ref IN LISTS CS_REFERENCES)
    if(ref STREQUAL "Tessel.Api.dll")
      get_property(api GLOBAL PROPERTY TESSEL_API_ASSEMBLY)
      list(APPEND refs -r:${api})
      list(APPEND deps ${api} tessel_api)
    else()
      list(APPEND refs -r:${ref})
    endif()
  endforeach()
  set(sources)
  foreach(src IN LISTS CS_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  add_custom_command(OUTPUT ${out} ${out}.mdb
    COMMAND ${TESSEL_MCS} -nologo -target:library -debug -warnaserror+ -out:${out} ${refs} ${sources}
    DEPENDS ${sources} ${deps}
    COMMENT "mcs ${CS_NAME}" VERBATIM)
  add_custom_target(${stem}_dll DEPENDS ${out})
  foreach(target IN LISTS CS_FOR)
    add_dependencies(${target} ${stem}_dll)
  endforeach()
  set(${stem}_DLL_PATH ${out} PARENT_SCOPE)
endfunction()
