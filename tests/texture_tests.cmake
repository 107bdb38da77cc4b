# Textures and materials, and the bundled sample.

# The committed sample is what make-sample writes today.
add_test(NAME SampleIsCurrent
  COMMAND sh -c "$<TARGET_FILE:make-sample> sample-check.ogf && cmp sample-check.ogf ${PROJECT_SOURCE_DIR}/samples/lark_camp.ogf")
