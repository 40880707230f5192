# mx_layer(NAME DIR [DEPS...] [EXCLUDE files...])
# A static library of the .cpp files in DIR, linked to the layers it may use.
#
# Each library's headers are reached through an include root of its own in
# the build tree, which holds only DIR (a link to the source folder). A
# library sees its own folder and those of the layers it links, so an
# include that runs against the layering fails to compile.
function(mx_layer name dir)
  cmake_parse_arguments(L "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(x ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${x})
  endforeach()
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${L_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE mx_warnings)
  # Optional per-layer extras (system libraries a layer needs).
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/layer.cmake)
    include(${CMAKE_SOURCE_DIR}/${dir}/layer.cmake)
  endif()
endfunction()
