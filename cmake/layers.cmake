# The layers of src/ as libraries, from the graph in src/layers.txt (tests/layers_test.cpp reads
# the same lines). Each layer is a library built from src/<layer>/*.cpp whose include root holds
# its own folder alone (a link in the build tree, layers/<layer>/<layer> -> src/<layer>); it
# links the libraries of the layers it stands on, whose roots come with them. A file that
# includes a header of a layer its own does not stand on therefore finds no such file.

function(quillbox_layer library layer)
  set(root "${CMAKE_BINARY_DIR}/layers/${layer}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${layer}" "${root}/${layer}" SYMBOLIC)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${layer}/*.cpp")
  if(sources)
    add_library(${library} STATIC ${sources})
    quillbox_set_warnings(${library})
    target_include_directories(${library} PUBLIC "${root}")
    target_link_libraries(${library} PUBLIC ${ARGN})
  else()  # headers alone
    add_library(${library} INTERFACE)
    target_include_directories(${library} INTERFACE "${root}")
    target_link_libraries(${library} INTERFACE ${ARGN})
  endif()
endfunction()

# One library quillbox_<layer> for each line of `graph` ("layer: lower ..."), bottom to top; a
# layer that names one not on a line above it stops the configure. "main", the program's entry,
# is no library: the libraries it stands on are left in quillbox_main_layers.
function(quillbox_layers graph)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${graph}")
  file(STRINGS "${graph}" lines)
  set(known "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([a-z0-9_]+):(.*)$")
      message(FATAL_ERROR "${graph}: \"${line}\" is not \"layer: the layers it stands on\"")
    endif()
    set(layer "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[^ \t]+" lower "${CMAKE_MATCH_2}")
    if(layer IN_LIST known)
      message(FATAL_ERROR "${graph}: the layer ${layer} has two lines")
    endif()
    set(libraries "")
    foreach(below IN LISTS lower)
      if(NOT below IN_LIST known)
        message(FATAL_ERROR "${graph}: ${layer} stands on ${below}, which is no layer above it")
      endif()
      list(APPEND libraries quillbox_${below})
    endforeach()
    if(layer STREQUAL "main")
      set(quillbox_main_layers ${libraries} PARENT_SCOPE)
    else()
      quillbox_layer(quillbox_${layer} ${layer} ${libraries})
    endif()
    list(APPEND known ${layer})
  endforeach()
endfunction()
