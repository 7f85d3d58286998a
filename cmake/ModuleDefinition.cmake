# orvantis_module_definition(VAR DEF): in VAR, the module-definition file that
# links the exports of DEF for this build. The .def files are written for
# 32-bit Windows, where a stdcall name carries its argument bytes ("Name@12").
# x86-64 has one calling convention and plain names, so a 64-bit build links a
# file generated from DEF with those suffixes removed.
function(orvantis_module_definition var def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${var} ${def} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${def} NAME)
  set(plain ${CMAKE_BINARY_DIR}/generated/plain-names/${name})
  file(READ ${def} text)
  string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  file(CONFIGURE OUTPUT ${plain} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  set(${var} ${plain} PARENT_SCOPE)
endfunction()
