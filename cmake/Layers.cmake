# The engine's layers. Each source/<layer>/CMakeLists.txt declares its layer
# with qel_layer(); source/layers.cmake names the layers in order, the
# composition roots and the upward includes not yet removed. The build
# (source/CMakeLists.txt) and the layer check (scripts/check-layers, which
# runs cmake/CheckLayers.cmake) read the same declarations through the
# functions below; in the check only the records are kept.
#
# A layer compiles with an include path of staged folders (symbolic links to
# the headers of source/<folder>) holding only its own headers and those of
# the layers it SEES, so an include of any other layer fails to build.

set(QEL_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../source)
get_filename_component(QEL_SOURCE_DIR ${QEL_SOURCE_DIR} ABSOLUTE)

function(qel_layer_target name out)
  string(REPLACE "/" "_" target "qel_${name}")
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# qel_layer(<name> [FOLDERS folder...] [PRIVATE_FOLDERS folder...]
#           SEES layer... [LIBRARIES item...] [LINK_OPTIONS option...])
# FOLDERS (default: <name>) hold the layer's files and the headers others may
# include; PRIVATE_FOLDERS hold implementations only the layer itself sees.
# SEES names every layer whose headers the layer's files reach, directly or
# through a header: it is not transitive.
function(qel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "FOLDERS;PRIVATE_FOLDERS;SEES;LIBRARIES;LINK_OPTIONS")
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qel_layer(${name}): unexpected ${L_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT L_FOLDERS)
    set(L_FOLDERS ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY QEL_LAYERS ${name})
  set_property(GLOBAL PROPERTY QEL_LAYER_FOLDERS_${name} ${L_FOLDERS})
  set_property(GLOBAL PROPERTY QEL_LAYER_PRIVATE_FOLDERS_${name} ${L_PRIVATE_FOLDERS})
  set_property(GLOBAL PROPERTY QEL_LAYER_SEES_${name} ${L_SEES})
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    qel_add_layer_library(${name} "${L_FOLDERS}" "${L_PRIVATE_FOLDERS}" "${L_SEES}" "${L_LIBRARIES}"
      "${L_LINK_OPTIONS}")
  endif()
endfunction()

# The file that declares the layers of a folder of QEL_LAYER_FOLDERS:
# <folder>/layers.cmake when the folder has one (its CMakeLists.txt then
# builds something else, as source/tools builds the programs), else
# <folder>/CMakeLists.txt.
function(qel_layer_declaration folder out)
  if(EXISTS ${QEL_SOURCE_DIR}/${folder}/layers.cmake)
    set(${out} ${QEL_SOURCE_DIR}/${folder}/layers.cmake PARENT_SCOPE)
  else()
    set(${out} ${QEL_SOURCE_DIR}/${folder}/CMakeLists.txt PARENT_SCOPE)
  endif()
endfunction()

# qel_composition_root(<file>): a file (below source/) that wires the layers
# together and so may include any of them; it belongs to no layer.
function(qel_composition_root file)
  set_property(GLOBAL APPEND PROPERTY QEL_COMPOSITION_ROOTS ${file})
endfunction()

# qel_layer_exception(<file> <header>): <file> still includes <header> of a
# layer it does not see. Only for includes that are being removed.
function(qel_layer_exception file header)
  set_property(GLOBAL APPEND PROPERTY QEL_LAYER_EXCEPTIONS "${file}>${header}")
endfunction()

# The headers a header reaches through quoted includes that name a file
# below source/, the header itself included.
function(qel_header_closure out)
  set(pending ${ARGN})
  set(reached)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST reached OR NOT EXISTS ${QEL_SOURCE_DIR}/${header})
      continue()
    endif()
    list(APPEND reached ${header})
    qel_quoted_includes(${QEL_SOURCE_DIR}/${header} included)
    list(APPEND pending ${included})
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# The paths of a file's quoted includes that name a folder ("core/heap.h").
function(qel_quoted_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
  set(paths)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path "${line}")
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# A folder below source/ with sources in it that no layer names would be left
# out of the build without a word.
function(qel_check_folders_owned)
  get_property(layers GLOBAL PROPERTY QEL_LAYERS)
  set(owned)
  foreach(layer ${layers})
    get_property(folders GLOBAL PROPERTY QEL_LAYER_FOLDERS_${layer})
    get_property(private GLOBAL PROPERTY QEL_LAYER_PRIVATE_FOLDERS_${layer})
    list(APPEND owned ${folders} ${private})
  endforeach()
  set(rescan CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(rescan)
  endif()
  file(GLOB_RECURSE files ${rescan} RELATIVE ${QEL_SOURCE_DIR} ${QEL_SOURCE_DIR}/*.cpp ${QEL_SOURCE_DIR}/*.h)
  foreach(file ${files})
    get_filename_component(folder ${file} DIRECTORY)
    if(folder STREQUAL "" OR folder MATCHES "^tools(/|$)" OR folder IN_LIST owned)
      continue()
    endif()
    message(FATAL_ERROR "source/${file}: its folder belongs to no layer; "
      "name it in the FOLDERS of a layer's CMakeLists.txt")
  endforeach()
endfunction()

# Every layer a layer sees is declared.
function(qel_check_layers_declared)
  get_property(layers GLOBAL PROPERTY QEL_LAYERS)
  foreach(layer ${layers})
    get_property(sees GLOBAL PROPERTY QEL_LAYER_SEES_${layer})
    foreach(seen ${sees})
      if(NOT seen IN_LIST layers)
        message(FATAL_ERROR "Layer ${layer} sees ${seen}, which is no layer")
      endif()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

set(QEL_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
# Staged again on every configuration, so a removed header is gone from it.
file(REMOVE_RECURSE ${QEL_LAYER_ROOTS})

# Links each header of the folders (below source/) into root/<folder>/.
function(qel_stage_headers root)
  foreach(folder ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${QEL_SOURCE_DIR}/${folder}/*.h)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# Every layer's files are compiled with a staged folder per visible layer on
# their include path; messages name their files as source/<folder>/<file>
# whichever folder the compiler found them through.
function(qel_layer_include_roots target)
  target_include_directories(${target} PRIVATE ${ARGN})
  get_target_property(compiled_in ${target} BINARY_DIR)
  foreach(root ${ARGN})
    target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${root}/=source/")
    # Relative to where the compiler runs: the build folder (Ninja) or the
    # target's folder (Makefiles).
    foreach(folder ${CMAKE_BINARY_DIR} ${compiled_in})
      file(RELATIVE_PATH from_folder ${folder} ${root})
      target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${from_folder}/=source/")
    endforeach()
  endforeach()
endfunction()

function(qel_add_layer_library name folders private_folders sees libraries link_options)
  qel_layer_target(${name} target)
  set(sources)
  foreach(folder ${folders} ${private_folders})
    file(GLOB found CONFIGURE_DEPENDS ${QEL_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  get_property(roots GLOBAL PROPERTY QEL_COMPOSITION_ROOTS)
  foreach(root ${roots})
    list(REMOVE_ITEM sources ${QEL_SOURCE_DIR}/${root})
  endforeach()
  add_library(${target} OBJECT ${sources})
  qel_record_objects(${target} ${sources})
  qel_stage_headers(${QEL_LAYER_ROOTS}/${target} ${folders})
  set(include_roots ${QEL_LAYER_ROOTS}/${target})
  if(private_folders)
    qel_stage_headers(${QEL_LAYER_ROOTS}/${target}_private ${private_folders})
    list(APPEND include_roots ${QEL_LAYER_ROOTS}/${target}_private)
  endif()
  foreach(seen ${sees})
    qel_layer_target(${seen} seen_target)
    list(APPEND include_roots ${QEL_LAYER_ROOTS}/${seen_target})
  endforeach()
  list(APPEND include_roots ${QEL_LAYER_ROOTS}/exceptions)
  qel_layer_include_roots(${target} ${include_roots})
  target_link_libraries(${target} PUBLIC qel_warnings qel_sanitizers ${libraries})
  if(link_options)
    target_link_options(${target} INTERFACE ${link_options})
  endif()
endfunction()

# The headers the exceptions name, with every header they reach, staged in
# one folder that every layer sees last: the build lets these through until
# the list is empty, the check holds each file to its own entries.
function(qel_stage_exception_headers)
  get_property(exceptions GLOBAL PROPERTY QEL_LAYER_EXCEPTIONS)
  set(headers)
  foreach(exception ${exceptions})
    string(REGEX REPLACE "^.*>" "" header "${exception}")
    list(APPEND headers ${header})
  endforeach()
  qel_header_closure(reached ${headers})
  file(MAKE_DIRECTORY ${QEL_LAYER_ROOTS}/exceptions)
  foreach(header ${reached})
    # A header that comes to include another one is staged again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QEL_SOURCE_DIR}/${header})
    get_filename_component(folder ${QEL_LAYER_ROOTS}/exceptions/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${QEL_SOURCE_DIR}/${header} ${QEL_LAYER_ROOTS}/exceptions/${header} SYMBOLIC)
  endforeach()
endfunction()

# Notes where each source's object is found, for qel_engine_objects().
function(qel_record_objects target)
  foreach(source ${ARGN})
    file(RELATIVE_PATH from_source ${QEL_SOURCE_DIR} ${source})
    file(RELATIVE_PATH from_target ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    set_property(GLOBAL APPEND PROPERTY QEL_ENGINE_SOURCES "${from_source}|${target}|${from_target}")
  endforeach()
endfunction()

# Every object of the engine, in the byte order of its source's path below
# source/, whichever library compiled it: static records that link
# themselves into lists at start-up (cvars, commands, heap tags, passes)
# register in this order, and tab completion and the listings show it.
function(qel_engine_objects out)
  get_property(entries GLOBAL PROPERTY QEL_ENGINE_SOURCES)
  list(SORT entries)
  set(objects)
  foreach(entry ${entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 1 target)
    list(GET parts 2 from_target)
    string(REPLACE "." "\\." pattern "${from_target}")
    list(APPEND objects "$<FILTER:$<TARGET_OBJECTS:${target}>,INCLUDE,\\.dir/(\\./)?${pattern}\\.o$>")
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# qel_link_engine(<target> [PUBLIC|PRIVATE]): the target is built with every
# object of the engine and sees every layer.
function(qel_link_engine target)
  set(scope PRIVATE)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  get_property(objects GLOBAL PROPERTY QEL_ENGINE_OBJECTS)
  target_sources(${target} PRIVATE ${objects})
  target_link_libraries(${target} ${scope} qelengine)
endfunction()
