include(GoogleTest)
pkg_check_modules(GTEST_MAIN REQUIRED IMPORTED_TARGET gtest_main)

# sonarel_add_gtest(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable; each of its tests becomes a ctest test carrying the label.
function(sonarel_add_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} PkgConfig::GTEST PkgConfig::GTEST_MAIN Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    SONAREL_FIXTURE_DIR="${SONAREL_FIXTURE_DIR}" SONAREL_MODULE_DIR="${SONAREL_MODULE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES LABELS "${T_LABEL}")
endfunction()
