# TN_SANITIZE=address builds everything with AddressSanitizer and UBSan,
# TN_SANITIZE=thread with ThreadSanitizer. Use a separate build folder for each.
set(TN_SANITIZE "" CACHE STRING "Sanitizer: empty, address or thread")

if(TN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TN_SANITIZE must be empty, address or thread")
endif()
