# sonarel_add_module(<name> SOURCES <files...> LIBS <targets...>)
# An interpreter module <name>.so in the module folder: it exports only IDL_Load (the version
# script module/exports.map beside its sources keeps the rest local, so no other library binds
# to it), and without GNU unique symbols it really unloads at dlclose and can be loaded again.
# Its host symbols bind when the host loads it.
function(sonarel_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/module/exports.map)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  set_target_properties(${name} PROPERTIES
    PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${SONAREL_MODULE_DIR})
endfunction()
