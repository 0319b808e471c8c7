# ombrix_embed(OUTPUT file...) compiles files into the program: OUTPUT defines
# ombrix::window::embedded_files(), a list of {name, bytes} for each file's base name.
function(ombrix_embed output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DFILES=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/embed_run.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/embed_run.cmake
    COMMENT "Embedding ${ARGN}"
    VERBATIM)
endfunction()
