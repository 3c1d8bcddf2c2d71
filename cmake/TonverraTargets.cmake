# Conventions shared by every target of the project.

# Options for the project's own code: recognition results must not depend on
# contraction into fused multiply-adds or fast-math shortcuts.
add_library(tonverra_options INTERFACE)
target_compile_options(tonverra_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math)
target_include_directories(tonverra_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# tn_glob_sources(<var> <dir>): the C++ sources below dir, re-globbed on every build.
function(tn_glob_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${var} ${found} PARENT_SCOPE)
endfunction()
