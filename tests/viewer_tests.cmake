# The programs, the scene, textures and the window.
add_executable(program_tests start_up_test.cpp info_test.cpp)
target_link_libraries(program_tests PRIVATE meshlark_test_support GTest::gtest_main)
add_dependencies(program_tests meshlark meshlark-info)
gtest_discover_tests(program_tests DISCOVERY_TIMEOUT 60)

# The scene mesh, the device and scene set-up, the render loop's keys and
# caption, framing, orbit mode and pictures: in process, on the engine's null
# device, and the driver menu of the real program.
add_executable(viewer_tests scene_mesh_builder_test.cpp viewer_scene_test.cpp render_loop_test.cpp
  framing_test.cpp camera_modes_test.cpp picture_test.cpp support/null_scene.cpp support/box_model.cpp)
target_link_libraries(viewer_tests PRIVATE meshlark_test_support GTest::gtest_main)
add_dependencies(viewer_tests meshlark)
gtest_discover_tests(viewer_tests DISCOVERY_TIMEOUT 60)

# The real program in a window on a private X server (Xvfb): the picture,
# the keys, framing, orbit mode, pictures and the title. Labelled
# "window", so that a quick run can leave them out: ctest -LE window.
add_executable(window_tests window_test.cpp support/box_model.cpp ${PROJECT_SOURCE_DIR}/tools/dds_writer.cpp)
target_link_libraries(window_tests PRIVATE meshlark_test_support GTest::gtest_main)
add_dependencies(window_tests meshlark)
gtest_discover_tests(window_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS window TIMEOUT 600)
