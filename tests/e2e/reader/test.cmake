# The reader tests run the built door with its prompt store.
add_dependencies(${t} mosslynx)
if(TARGET mx_prompt_store)
  add_dependencies(${t} mx_prompt_store)
endif()
