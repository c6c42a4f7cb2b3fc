# kry_scene_model: the scene's GL-free half (scroll clock and texts, particle model, text
# measuring, selection-record reading, ChildSlot, SceneWindow). Included by scene/CMakeLists.txt and,
# in builds without the display libraries, by the unit tests, so it is defined exactly once.
if(TARGET kry_scene_model)
  return()
endif()

set(KRY_SCENE_DIR ${CMAKE_SOURCE_DIR}/scene)
set(KRY_SCENE_GENERATED ${CMAKE_BINARY_DIR}/generated)

# The scroll texts are build settings; turn them into C string literals.
foreach(i 0 1)
  set(text "${KRY_SCROLL_TEXT_${i}}")
  string(LENGTH "${text}" text_length)
  if(text_length GREATER 255)
    message(FATAL_ERROR "KRY_SCROLL_TEXT_${i} is ${text_length} characters; a printed line holds at most 255")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(KRY_SCROLL_TEXT_${i}_C "${text}")
endforeach()
configure_file(${KRY_SCENE_DIR}/scroll_texts_config.h.in
               ${KRY_SCENE_GENERATED}/scene/scroll_texts_config.h @ONLY)

add_library(kry_scene_model STATIC
  ${KRY_SCENE_DIR}/art_view.cpp
  ${KRY_SCENE_DIR}/child_slot.cpp
  ${KRY_SCENE_DIR}/fountain_raster.cpp
  ${KRY_SCENE_DIR}/particles.cpp
  ${KRY_SCENE_DIR}/pick_records.cpp
  ${KRY_SCENE_DIR}/scene_window.cpp
  ${KRY_SCENE_DIR}/scroll_texts.cpp
  ${KRY_SCENE_DIR}/text_layout.cpp)
target_include_directories(kry_scene_model PUBLIC ${CMAKE_SOURCE_DIR} ${KRY_SCENE_GENERATED})
target_link_libraries(kry_scene_model PUBLIC kry_platform_core)

# The fountain's wide and one-pixel fills give the same bits only if the compiler fuses no
# multiply and add in either (a target with FMA would otherwise be free to).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${KRY_SCENE_DIR}/fountain_raster.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endif()
