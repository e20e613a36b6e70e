# Stored forms: a module's text form compiled at build time into the binary form a plug-in
# embeds. The form compiler runs on the build machine, so a cross build compiles it with the
# build machine's own C++ compiler.
if(CMAKE_CROSSCOMPILING)
  find_program(VNT_BUILD_CXX NAMES c++ g++ clang++ REQUIRED)
  file(GLOB _vnt_persist_sources ${PROJECT_SOURCE_DIR}/persist/*.cpp)
  file(GLOB _vnt_persist_headers ${PROJECT_SOURCE_DIR}/persist/*.h)
  set(VNT_FORMC ${CMAKE_BINARY_DIR}/build-tools/formc)
  add_custom_command(
    OUTPUT ${VNT_FORMC}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/build-tools
    COMMAND ${VNT_BUILD_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools/formc.cpp
            ${_vnt_persist_sources} -o ${VNT_FORMC}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/formc.cpp ${_vnt_persist_sources} ${_vnt_persist_headers}
    COMMENT "form compiler (for the build machine)"
    VERBATIM)
  add_custom_target(vnt_formc DEPENDS ${VNT_FORMC})
else()
  set(VNT_FORMC $<TARGET_FILE:formc>)
endif()

# vnt_compile_form(<out var> <form.txt>): compiles the text form to <name>.bin in the current
# binary folder and sets <out var> to its path.
function(vnt_compile_form out text)
  get_filename_component(name ${text} NAME_WE)
  get_filename_component(src ${text} ABSOLUTE)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  if(CMAKE_CROSSCOMPILING)
    set(tool_dep vnt_formc ${VNT_FORMC})
  else()
    set(tool_dep formc)
  endif()
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${VNT_FORMC} compile ${src} ${bin}
    DEPENDS ${src} ${tool_dep}
    COMMENT "form ${name}"
    VERBATIM)
  set(${out} ${bin} PARENT_SCOPE)
endfunction()
