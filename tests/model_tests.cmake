# Model loading: the loader and every reader.
add_executable(model_tests
  ogf_reader_test.cpp
  loader_test.cpp
  damage_test.cpp
  game_path_test.cpp
)
target_link_libraries(model_tests PRIVATE meshlark_test_support GTest::gtest_main)
gtest_discover_tests(model_tests DISCOVERY_TIMEOUT 60)

