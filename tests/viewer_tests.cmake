# The programs, the scene, textures and the window.
add_executable(program_tests start_up_test.cpp info_test.cpp)
target_link_libraries(program_tests PRIVATE meshlark_test_support GTest::gtest_main)
add_dependencies(program_tests meshlark meshlark-info)
gtest_discover_tests(program_tests DISCOVERY_TIMEOUT 60)
