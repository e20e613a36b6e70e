# vnt_embed_typelib(<target> <idl target>): embeds the type library of <idl target> in
# <target> as resource TYPELIB 1, where the server layer looks for it.
function(vnt_embed_typelib target idl)
  get_target_property(tlb ${idl} VNT_TLB)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_typelib.rc)
  file(GENERATE OUTPUT ${rc} CONTENT "1 TYPELIB \"${tlb}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${tlb})
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} ${idl}_gen)
  target_link_libraries(${target} PRIVATE ${idl})
endfunction()

# vnt_add_com_server(<target> DEF <file.def> IDL <idl target> SOURCES <files...> [LIBS <libs...>])
# An in-process COM server DLL: the server layer's exports and DllMain, the module's
# sources, and the type library of <idl target> embedded as resource TYPELIB 1.
function(vnt_add_com_server target)
  cmake_parse_arguments(arg "" "DEF;IDL" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${arg_SOURCES} ${arg_DEF})
  vnt_embed_typelib(${target} ${arg_IDL})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_libraries(${target} PRIVATE vnt_com_server ${arg_LIBS})
  # Sections nothing reaches (code built with -ffunction-sections) stay out of the DLL.
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # The .def names the exports undecorated; link them to their stdcall symbols quietly.
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endfunction()

# vnt_shipped(<target>): a DLL or program that ships. Release builds link it without its
# symbol table (-s): a user's machine needs none, and it halves the file.
function(vnt_shipped target)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
endfunction()
