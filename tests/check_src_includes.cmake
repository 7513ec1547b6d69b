# Fails when a source of the plugin under DIR reaches past the plugin's
# boundaries:
# - a header of the C++ standard library, or of the C library beyond the
#   compiler's own freestanding ones (the plugin declares the C functions it
#   calls in src/platform/, so it builds against no library of either
#   platform);
# - a quoted include that is not a file of the plugin (from DIR or from
#   DIR/platform, as the plugin's build finds them): nothing of the emulated
#   platform's insides;
# - a layer that includes one above it;
# - two files that include each other (a file and its header count as one).
# Run as: cmake -DDIR=... -P check_src_includes.cmake
cmake_minimum_required(VERSION 3.25)

# The layers from the bottom up; each may include its own files and those of
# the layers beneath it.
set(layers platform bridge text stream files plugin)
set(freestanding stddef.h stdint.h)

file(GLOB_RECURSE sources RELATIVE ${DIR} ${DIR}/*.h ${DIR}/*.cc)
if(NOT sources)
  message(FATAL_ERROR "no sources under ${DIR}")
endif()

# A file's layer: the index of the folder it sits in right below DIR.
function(layer_of path out)
  string(REGEX MATCH "^[^/]+/" folder "${path}")
  string(REPLACE "/" "" folder "${folder}")
  list(FIND layers "${folder}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# A file and its header as one: the path without its extension.
function(unit_of path out)
  string(REGEX REPLACE "\\.[^./]+$" "" unit "${path}")
  set(${out} ${unit} PARENT_SCOPE)
endfunction()

set(faults "")
set(edges "")
foreach(source IN LISTS sources)
  layer_of(${source} own_layer)
  unit_of(${source} own_unit)
  if(own_layer EQUAL -1)
    list(JOIN layers ", " known)
    list(APPEND faults "${source}: not in a layer (${known})")
  endif()
  file(STRINGS ${DIR}/${source} includes REGEX "^[ \t]*#[ \t]*(include|import)")
  foreach(line IN LISTS includes)
    if(line MATCHES "<([^>]*)>")
      set(header ${CMAKE_MATCH_1})
      if(NOT header MATCHES "\\.h$")
        list(APPEND faults "${source}: <${header}> is a C++ library header")
      elseif(NOT header IN_LIST freestanding)
        list(APPEND faults "${source}: <${header}> is a C library header (declare the call in platform/)")
      endif()
    elseif(line MATCHES "\"([^\"]*)\"")
      set(name ${CMAKE_MATCH_1})
      if(EXISTS ${DIR}/${name} AND NOT IS_DIRECTORY ${DIR}/${name})
        set(included ${name})
      elseif(EXISTS ${DIR}/platform/${name} AND NOT IS_DIRECTORY ${DIR}/platform/${name})
        set(included platform/${name})
      else()
        list(APPEND faults "${source}: \"${name}\" is not a file of the plugin")
        continue()
      endif()
      layer_of(${included} included_layer)
      if(own_layer GREATER -1 AND included_layer GREATER own_layer)
        list(APPEND faults "${source}: \"${name}\" is in a layer above")
      endif()
      unit_of(${included} included_unit)
      if(NOT own_unit STREQUAL included_unit)
        list(APPEND edges "${own_unit}>${included_unit}")
      endif()
    else()
      list(APPEND faults "${source}: an include that names no file: ${line}")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES edges)
foreach(edge IN LISTS edges)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  if("${to}>${from}" IN_LIST edges AND from STRLESS to)
    list(APPEND faults "${from} and ${to} include each other")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " listing)
  message(FATAL_ERROR "the plugin's includes cross its boundaries:\n  ${listing}")
endif()
list(LENGTH sources count)
list(JOIN freestanding ", " allowed)
message(STATUS "${count} files include only their own layer, those beneath and ${allowed}")
