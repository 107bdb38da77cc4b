# meshlark-info --check over whole folders, and the installed programs.
add_executable(check_tests check_test.cpp install_test.cpp ${PROJECT_SOURCE_DIR}/tools/dds_writer.cpp)
target_link_libraries(check_tests PRIVATE meshlark_check meshlark_test_support GTest::gtest_main)
target_compile_definitions(check_tests PRIVATE MESHLARK_CMAKE="${CMAKE_COMMAND}" MESHLARK_BUILD="${PROJECT_BINARY_DIR}")
add_dependencies(check_tests meshlark meshlark-info)
gtest_discover_tests(check_tests DISCOVERY_TIMEOUT 60)

# Figures for checking a folder of 5,000 models, run by hand: not a test.
if(MESHLARK_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(folder_check_benchmark folder_check_benchmark.cpp ${PROJECT_SOURCE_DIR}/tools/dds_writer.cpp)
  target_link_libraries(folder_check_benchmark PRIVATE meshlark_check meshlark_test_support benchmark::benchmark)
endif()
