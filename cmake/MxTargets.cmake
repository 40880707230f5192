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
  set_property(GLOBAL APPEND PROPERTY MX_LAYERS ${name}:${dir})
endfunction()

# mx_header_checks()
# Every header of every layer compiled on its own: one generated .cpp that
# includes just that header, built with only the layer's include root and
# what the layer links. A layer's own sources reach its headers only in the
# translation units that include them, so without this a header nobody
# includes yet (or one whose includers happen to see more) could include
# against the layering and still build. The .cpp files are written into
# the build tree and only when their text changes, so an unchanged header
# is not compiled again.
#
# An include path with ".." in it climbs out of the include root (the root
# links to the source folder, and a quoted include is looked up beside the
# including file first), so such a line is refused when the build is
# configured (scripts/test.sh configures each of its builds), in every file
# of every layer.
function(mx_header_checks)
  get_property(layers GLOBAL PROPERTY MX_LAYERS)
  foreach(entry ${layers})
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 dir)
    file(GLOB files ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${files})
      file(STRINGS ${f} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
      if(climbing)
        message(FATAL_ERROR "${f}: an include climbs out of the include root "
          "(name the header from its layer's folder): ${climbing}")
      endif()
    endforeach()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    set(srcs)
    foreach(h ${headers})
      string(REGEX REPLACE "\\.h$" ".cpp" c ${CMAKE_BINARY_DIR}/header_check/${h})
      file(CONFIGURE OUTPUT ${c} CONTENT "#include \"${h}\"\n" @ONLY)
      list(APPEND srcs ${c})
    endforeach()
    if(srcs)
      get_target_property(links ${name} LINK_LIBRARIES)
      add_library(${name}_headers OBJECT ${srcs})
      target_include_directories(${name}_headers PRIVATE ${CMAKE_BINARY_DIR}/include/${name})
      target_link_libraries(${name}_headers PRIVATE ${links})
    endif()
  endforeach()
endfunction()
