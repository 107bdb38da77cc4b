# Model loading: the loader and every reader.
add_executable(model_tests
  ogf_reader_test.cpp
  loader_test.cpp
  damage_test.cpp
  game_path_test.cpp
  object_reader_test.cpp
  msh_reader_test.cpp
  fixed_layout_test.cpp
  vertex_normals_test.cpp
  model_file_test.cpp
  lzhuf_test.cpp
)
target_link_libraries(model_tests PRIVATE meshlark_test_support GTest::gtest_main)
gtest_discover_tests(model_tests DISCOVERY_TIMEOUT 60)

# Figures for loading speed, run by hand: not a test.
if(MESHLARK_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(object_load_benchmark object_load_benchmark.cpp)
  target_link_libraries(object_load_benchmark PRIVATE meshlark_core meshlark_writer benchmark::benchmark)
  add_executable(large_model_benchmark large_model_benchmark.cpp)
  target_link_libraries(large_model_benchmark PRIVATE meshlark_core meshlark_writer benchmark::benchmark)
endif()
