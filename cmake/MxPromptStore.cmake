# The default prompt store build/home/MXTEXT.DAT, made from home/MXTEXT.ASC by
# the door's own IMPORT form in the home directory.
add_custom_command(
  OUTPUT ${MX_HOME_DIR}/MXTEXT.DAT
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/home/MXTEXT.ASC ${MX_HOME_DIR}/MXTEXT.ASC
  COMMAND $<TARGET_FILE:mosslynx> IMPORT
  WORKING_DIRECTORY ${MX_HOME_DIR}
  DEPENDS mosslynx ${CMAKE_SOURCE_DIR}/home/MXTEXT.ASC
  COMMENT "Building the prompt store MXTEXT.DAT"
  VERBATIM)
add_custom_target(mx_prompt_store ALL DEPENDS ${MX_HOME_DIR}/MXTEXT.DAT)
