# Type libraries: IDL compiled with MinGW's widl against the IDL files of Debian's libwine-dev.
set(VNT_WIDL_INCLUDE /usr/include/wine/wine/windows CACHE PATH "IDL files widl imports")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(_vnt_widl_arch -m64)
else()
  set(_vnt_widl_arch -m32)
endif()
# The standard OLE library that our IDL imports; a library refers to it by its identifier, so
# Wine's 64-bit copy serves the 32-bit build too.
set(VNT_WIDL_TLBDIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "where stdole2.tlb lies")

# vnt_add_idl(<target> <file.idl> [NO_TYPELIB] [DEPENDS <files it includes>...]): a library that carries
# the generated header (<name>.h), the identifiers (<name>_i.c) and the type library (<name>.tlb).
# The target's property VNT_TLB holds the type library's path. NO_TYPELIB: the IDL declares no
# library, so widl writes no .tlb (asked for one, the build would wait for it at every run).
function(vnt_add_idl target idl)
  cmake_parse_arguments(arg "NO_TYPELIB" "" "DEPENDS" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(src ${idl} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/idl)
  file(MAKE_DIRECTORY ${out})
  get_filename_component(src_dir ${src} DIRECTORY)
  set(flags -I${VNT_WIDL_INCLUDE} -I${src_dir} -I${CMAKE_CURRENT_SOURCE_DIR} -L${VNT_WIDL_TLBDIR} ${_vnt_widl_arch})
  set(outputs ${out}/${name}.h ${out}/${name}_i.c)
  set(typelib_command)
  if(NOT arg_NO_TYPELIB)
    list(APPEND outputs ${out}/${name}.tlb)
    set(typelib_command COMMAND ${MINGW_WIDL} ${flags} -t -o ${out}/${name}.tlb ${src})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${MINGW_WIDL} ${flags} -h -o ${out}/${name}.h ${src}
    COMMAND ${MINGW_WIDL} ${flags} -u -o ${out}/${name}_i.c ${src}
    ${typelib_command}
    DEPENDS ${src} ${arg_DEPENDS}
    COMMENT "widl ${name}.idl"
    VERBATIM)
  add_custom_target(${target}_gen DEPENDS ${outputs})
  add_library(${target} STATIC ${out}/${name}_i.c)
  add_dependencies(${target} ${target}_gen)
  target_include_directories(${target} PUBLIC ${out})
  if(NOT arg_NO_TYPELIB)
    set_target_properties(${target} PROPERTIES VNT_TLB ${out}/${name}.tlb)
  endif()
endfunction()
