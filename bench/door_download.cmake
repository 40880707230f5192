# The door benchmark runs the built door through the caller harness.
# It writes the door's first configuration as mxconfig does.
target_link_libraries(bench_door_download PRIVATE mx_test_support mx_config)
add_dependencies(bench_door_download mosslynx)
if(TARGET mx_prompt_store)
  add_dependencies(bench_door_download mx_prompt_store)
endif()
