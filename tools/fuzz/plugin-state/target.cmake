# The plug-in's processor is not part of the library.
target_link_libraries(${target} PRIVATE tonverra_plugin)
