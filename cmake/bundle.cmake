# lbs_add_bundle(target NAME name IDENTIFIER identifier [EXPORTS script]
#                [SOURCES source...])
# A loadable module laid out as a macOS bundle at the top of the build folder,
#   <name>.bundle/Contents/Info.plist
#   <name>.bundle/Contents/MacOS/<name>
# that exports only the names of the linker version script EXPORTS when one
# is given. Sets <target>_BUNDLE_DIR to the bundle's folder.
function(lbs_add_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;IDENTIFIER;EXPORTS" "SOURCES")
  if(NOT arg_NAME OR NOT arg_IDENTIFIER)
    message(FATAL_ERROR "lbs_add_bundle(${target}): NAME and IDENTIFIER are needed")
  endif()
  set(bundle ${CMAKE_BINARY_DIR}/${arg_NAME}.bundle)
  add_library(${target} MODULE ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${arg_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS)
  if(arg_EXPORTS)
    target_link_options(${target} PRIVATE -Wl,--version-script=${arg_EXPORTS})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORTS})
  endif()
  set(LBS_BUNDLE_NAME ${arg_NAME})
  set(LBS_BUNDLE_IDENTIFIER ${arg_IDENTIFIER})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)
  set(${target}_BUNDLE_DIR ${bundle} PARENT_SCOPE)
endfunction()
