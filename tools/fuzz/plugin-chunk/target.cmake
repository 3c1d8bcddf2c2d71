# The test plug-ins this target hosts, built here too when the tests are not.
if(NOT TARGET fx_effect)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/hosting/fixtures ${CMAKE_CURRENT_BINARY_DIR}/vst-fixtures)
endif()
add_dependencies(${target} fx_effect fx_synth)
# Test doubles, not under test: coverage counters of a library that is unloaded again would be left
# behind in the fuzzer's tables.
if(TN_FUZZ)
  target_compile_options(fx_effect PRIVATE -fno-sanitize=all)
  target_compile_options(fx_synth PRIVATE -fno-sanitize=all)
endif()
target_compile_definitions(${target} PRIVATE
  TN_VST_FIXTURE_DIR="$<TARGET_FILE_DIR:fx_effect>")
