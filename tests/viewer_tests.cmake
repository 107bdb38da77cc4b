# The programs, the scene, textures and the window.
add_executable(program_tests start_up_test.cpp info_test.cpp)
target_link_libraries(program_tests PRIVATE meshlark_test_support GTest::gtest_main)
add_dependencies(program_tests meshlark meshlark-info)
gtest_discover_tests(program_tests DISCOVERY_TIMEOUT 60)


# The committed sample is what make-sample writes today.
add_test(NAME SampleIsCurrent
  COMMAND sh -c "$<TARGET_FILE:make-sample> sample-check.ogf && cmp sample-check.ogf ${PROJECT_SOURCE_DIR}/samples/lark_camp.ogf")
