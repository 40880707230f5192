# door_probe: the door with a scripted step in place of the command loop.
add_executable(door_probe ${CMAKE_SOURCE_DIR}/tests/programs/door_probe.cpp)
target_link_libraries(door_probe PRIVATE mx_door_core)
set_target_properties(door_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/probe)
add_dependencies(${t} door_probe)
if(TARGET mx_prompt_store)
  add_dependencies(${t} mx_prompt_store)
endif()
target_compile_definitions(${t} PRIVATE MX_PROBE_PROGRAM="${CMAKE_BINARY_DIR}/probe/door_probe")
