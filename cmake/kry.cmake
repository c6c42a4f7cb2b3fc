# Helpers shared by the subsystem CMakeLists files.

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order,
# so a new test group or tool is picked up without editing its parent.
function(kry_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kry_test(NAME name LABEL label SOURCES ... LIBS ... [ENV var=value ...])
# One GoogleTest executable; each test case becomes a CTest test carrying the label.
function(kry_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    KRY_FIXTURES_DIR="${KRY_FIXTURES_DIR}"
    KRY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KRY_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KRY_EXE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENV}")
endfunction()
