# Textures and materials, and the bundled sample.

find_program(MESHLARK_CONVERT convert)
if(NOT MESHLARK_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert is needed by the texture tests (tools/setup.sh installs it)")
endif()

# DevIL, DDS files from ImageMagick and from the DDS writer, images read back.
add_library(meshlark_texture_test_support STATIC support/texture_fixtures.cpp
  ${PROJECT_SOURCE_DIR}/tools/dds_writer.cpp)
target_link_libraries(meshlark_texture_test_support PUBLIC meshlark_test_support)
target_compile_definitions(meshlark_texture_test_support PRIVATE MESHLARK_CONVERT="${MESHLARK_CONVERT}")

add_executable(texture_tests
  texture_preparation_test.cpp
  dds_check_test.cpp
  material_assignment_test.cpp
  texture_pass_test.cpp
)
target_link_libraries(texture_tests PRIVATE meshlark_texture_test_support GTest::gtest_main)
gtest_discover_tests(texture_tests DISCOVERY_TIMEOUT 60)

# The committed sample is what make-sample writes today: the model and its textures.
add_test(NAME SampleIsCurrent
  COMMAND sh -c "rm -rf sample-check && $<TARGET_FILE:make-sample> sample-check && cmp sample-check/lark_camp.ogf ${PROJECT_SOURCE_DIR}/samples/lark_camp.ogf && diff -r sample-check/gamedata ${PROJECT_SOURCE_DIR}/samples/gamedata")

# The real program in a window on a private X server (Xvfb), with textures.
# Labelled "window" like the other window tests: ctest -LE window leaves them out.
add_executable(texture_window_tests texture_window_test.cpp)
target_link_libraries(texture_window_tests PRIVATE meshlark_texture_test_support GTest::gtest_main)
target_compile_definitions(texture_window_tests PRIVATE MESHLARK_SAMPLES="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(texture_window_tests meshlark)
gtest_discover_tests(texture_window_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS window TIMEOUT 600)

# Figures for the material pass, run by hand: not a test.
if(MESHLARK_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(material_pass_benchmark material_pass_benchmark.cpp)
  target_link_libraries(material_pass_benchmark PRIVATE meshlark_texture_test_support benchmark::benchmark)
endif()
