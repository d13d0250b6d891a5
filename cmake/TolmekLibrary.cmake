# One static library per subsystem of tolmek/. A subsystem sees the headers of
# its own folder and of the subsystems it links, nothing else: every library
# publishes its folder through a directory of its own in the build tree, so an
# include of a layer above (or beside) it fails to compile.
#
#   tolmek_library(<folder> SOURCES a.cpp ... [DEPENDS tolmek_x ...]
#                  [LINKS Boost::graph ...] [TESTS a_test.cpp ...])
#
# The target is tolmek_<folder>; TESTS are collected for the unit test
# program.
function(tolmek_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LINKS;TESTS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tolmek/${folder})
  set(include_root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${include_root}/tolmek)
  file(CREATE_LINK ${dir} ${include_root}/tolmek/${folder} SYMBOLIC)

  list(TRANSFORM ARG_SOURCES PREPEND ${dir}/)
  add_library(tolmek_${folder} STATIC ${ARG_SOURCES})
  target_include_directories(tolmek_${folder} PUBLIC
    $<BUILD_INTERFACE:${include_root}>)
  target_link_libraries(tolmek_${folder}
    PUBLIC ${ARG_DEPENDS} ${ARG_LINKS}
    PRIVATE quorvane_flags)
  set_target_properties(tolmek_${folder} PROPERTIES POSITION_INDEPENDENT_CODE ON)

  list(TRANSFORM ARG_TESTS PREPEND ${dir}/)
  set_property(GLOBAL APPEND PROPERTY QUORVANE_UNIT_TESTS ${ARG_TESTS})
endfunction()
