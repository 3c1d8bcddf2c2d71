# TN_SANITIZE=address builds everything with AddressSanitizer and UBSan,
# TN_SANITIZE=thread with ThreadSanitizer. Use a separate build folder for each.
# TN_FUZZ=ON (clang only, implies address) builds the targets of tools/fuzz with libFuzzer; tools/fuzz.sh
# sets this up.
set(TN_SANITIZE "" CACHE STRING "Sanitizer: empty, address or thread")
option(TN_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(TN_FUZZ)
  set(TN_SANITIZE "address" CACHE STRING "Sanitizer: empty, address or thread" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TN_SANITIZE must be empty, address or thread")
endif()
