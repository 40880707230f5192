# door_probe: the door with a scripted step in place of the command loop,
# in a directory of its own beside a copy of the default prompt store.
set(mx_probe_dir ${CMAKE_BINARY_DIR}/probe)
add_executable(door_probe ${CMAKE_SOURCE_DIR}/tests/programs/door_probe.cpp)
target_link_libraries(door_probe PRIVATE mx_door)
set_target_properties(door_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${mx_probe_dir})
if(TARGET mx_prompt_store)
  add_dependencies(door_probe mx_prompt_store)
endif()
add_custom_command(TARGET door_probe POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${MX_HOME_DIR}/MXTEXT.DAT ${mx_probe_dir}/MXTEXT.DAT)
add_dependencies(${t} door_probe)
target_compile_definitions(${t} PRIVATE MX_PROBE_PROGRAM="${mx_probe_dir}/door_probe")
