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

# tn_link_without_fork(<target>): whatever code the target links calls src/platform/ProcessFork.cpp for fork
# instead, which fails: it never forks its process (the tonverra_no_fork objects, which the caller defines).
function(tn_link_without_fork target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:tonverra_no_fork>)
  target_link_options(${target} PRIVATE -Wl,--wrap=fork)
endfunction()

# tn_add_vst2_plugin(<target> [sources...]): a VST 2 plug-in library (<target>.so) built on the
# effect base classes. Its sources define createEffectInstance; it exports only the two entry
# points a host looks for, VSTPluginMain and main, whatever static code it links. It never forks the host's
# process (tn_link_without_fork).
function(tn_add_vst2_plugin target)
  add_library(${target} MODULE ${ARGN} $<TARGET_OBJECTS:tonverra_vst2_main>)
  set_target_properties(${target} PROPERTIES PREFIX "")
  set(exports ${PROJECT_SOURCE_DIR}/cmake/vst2-exports.map)
  target_link_libraries(${target} PRIVATE tonverra_vst2)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${exports})
  tn_link_without_fork(${target})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
endfunction()
