# Source names in messages (assertions, fatal errors, heap tags): always
# "source/..." whichever generator, build folder or compiler cache made them.

# Every compiled target below the folder maps the checkout's path relative
# to the folders its compiler may run in (the build folder under Ninja, the
# target's own under Makefiles) to nothing, so that a source named
# "../../source/ui/x.cpp" by the compiler cache reads "source/ui/x.cpp".
function(qel_map_source_names folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(compiled_in ${target} BINARY_DIR)
    list(REMOVE_DUPLICATES compiled_in)
    foreach(from ${CMAKE_BINARY_DIR} ${compiled_in})
      file(RELATIVE_PATH checkout ${from} ${CMAKE_SOURCE_DIR})
      string(REGEX REPLACE "/$" "" checkout "${checkout}")
      set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS "-fmacro-prefix-map=${checkout}/=")
    endforeach()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${folders})
    qel_map_source_names(${subfolder})
  endforeach()
endfunction()
