# Resources are compiled into a target as byte arrays and registered under
# their (type, id) pair, so the platform's resource lookup finds them at run
# time.  The source files stay byte-exact in the repository.
set(NC_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake)

function(nc_embed_resource target type id file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resource_${target}_${type}_${id}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DTYPE=${type} -DID=${id}
            -P ${NC_EMBED_SCRIPT}
    DEPENDS ${abs} ${NC_EMBED_SCRIPT}
    COMMENT "Embedding resource ${type} ${id} from ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
