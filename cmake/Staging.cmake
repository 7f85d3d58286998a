# A staging folder: a copy of Orvantis.dll beside the simulated mprapi.dll, so
# that the copy binds to the simulator (a DLL's own folder is searched first)
# while the product folder holds only what ships.
#   orvantis_staging(NAME)
# makes <build>/staging/NAME, kept up to date by every build. Programs built
# into it (RUNTIME_OUTPUT_DIRECTORY) find both DLLs beside them.
function(orvantis_staging name)
  set(dir ${CMAKE_BINARY_DIR}/staging/${name})
  set(copies ${dir}/Orvantis.dll ${dir}/mprapi.dll)
  add_custom_command(OUTPUT ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Orvantis> $<TARGET_FILE:mprapi_sim> ${dir}
    DEPENDS Orvantis mprapi_sim
    COMMENT "Staging Orvantis.dll and the simulator in staging/${name}")
  add_custom_target(staging_${name} ALL DEPENDS ${copies})
endfunction()
