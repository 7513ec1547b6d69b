# lbs_add_mac_bundle(target NAME name IDENTIFIER identifier OBJECTS object-library)
# The Mac bundle, <name>.bundle/Contents/{Info.plist,MacOS/<name>}: a Mach-O
# i386 MH_BUNDLE that exports _REALPluginMain alone and imports from
# CoreServices, CoreFoundation and libSystem. It is linked at a base address
# of its own so that the check of the suite can tell its absolute words from
# other numbers; dyld slides it like any bundle.
#
# With Apple's tools this is an ordinary module. With the Linux toolchain
# (cmake/macos-i386.cmake sets LBS_MACHO_LINKER), the plugin is compiled as
# one translation unit without the stack protector, so that the older LLVM
# linker has no non-lazy pointers to fill (it leaves them zero), and linked
# two-level against stub libraries generated from src/platform/.
set(LBS_MACHO_IMAGE_BASE 0x5e3a0000)

function(lbs_add_mac_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;IDENTIFIER;OBJECTS" "")
  set(bundle ${CMAKE_BINARY_DIR}/${arg_NAME}.bundle)
  set(LBS_BUNDLE_NAME ${arg_NAME})
  set(LBS_BUNDLE_IDENTIFIER ${arg_IDENTIFIER})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)
  set(${target}_BUNDLE_DIR ${bundle} PARENT_SCOPE)

  if(NOT LBS_MACHO_LINKER)
    add_library(${target} MODULE)
    target_link_libraries(${target} PRIVATE ${arg_OBJECTS}
      "-framework CoreServices" "-framework CoreFoundation")
    target_link_options(${target} PRIVATE
      -Wl,-exported_symbol,_REALPluginMain -Wl,-image_base,${LBS_MACHO_IMAGE_BASE})
    set_target_properties(${target} PROPERTIES
      PREFIX "" SUFFIX "" OUTPUT_NAME ${arg_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS)
    return()
  endif()

  set_target_properties(${arg_OBJECTS} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${arg_OBJECTS} PRIVATE -fno-stack-protector -fno-exceptions -fno-rtti)

  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(tools ${PROJECT_SOURCE_DIR}/tools/macho)
  set(platform ${PROJECT_SOURCE_DIR}/src/platform)
  file(GLOB platform_headers CONFIGURE_DEPENDS ${platform}/*.h)
  set(stubs ${CMAKE_BINARY_DIR}/macho_stubs)
  set(libraries "")
  # libSystem first: the frameworks' stubs link against it for dyld's binder.
  foreach(entry
      "libSystem|/usr/lib/libSystem.B.dylib"
      "CoreServices|/System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices"
      "CoreFoundation|/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 short)
    list(GET entry 1 install_name)
    set(library ${stubs}/${short}.dylib)
    set(link_with "")
    if(NOT short STREQUAL "libSystem")
      set(link_with ${stubs}/libSystem.dylib)
    endif()
    add_custom_command(OUTPUT ${library}
      COMMAND ${Python3_EXECUTABLE} ${tools}/stub_library.py ${platform} ${short} ${stubs}/${short}.s
      COMMAND ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET} -c ${stubs}/${short}.s -o ${stubs}/${short}.o
      COMMAND ${LBS_MACHO_LINKER} -arch i386 -dylib -macosx_version_min 10.6 -sdk_version 10.6
              -install_name ${install_name} -o ${library} ${stubs}/${short}.o ${link_with}
      DEPENDS ${tools}/stub_library.py ${tools}/declarations.py ${platform_headers} ${link_with}
      COMMENT "Stub library ${short}"
      VERBATIM)
    list(APPEND libraries ${library})
  endforeach()

  set(binary ${bundle}/Contents/MacOS/${arg_NAME})
  # The linker's own output, before the missing rebases are added: kept for
  # the test that shows the check refuses it.
  set(unfixed ${CMAKE_BINARY_DIR}/${arg_NAME}.unfixed)
  set(link_file ${CMAKE_BINARY_DIR}/${arg_NAME}.link)
  string(JOIN "\n" link_lines ${LBS_MACHO_LINKER} ${LBS_MACHO_IMAGE_BASE}
         "$<JOIN:$<TARGET_OBJECTS:${arg_OBJECTS}>,\n>" ${libraries})
  file(GENERATE OUTPUT ${link_file} CONTENT "${link_lines}\n")
  add_custom_command(OUTPUT ${binary} ${unfixed}
    COMMAND ${Python3_EXECUTABLE} ${tools}/link_bundle.py ${link_file} ${unfixed} ${binary}
    DEPENDS ${link_file} $<TARGET_OBJECTS:${arg_OBJECTS}> ${libraries}
            ${tools}/link_bundle.py ${tools}/add_text_rebases.py ${tools}/macho.py
    COMMENT "Linking the Mac bundle ${arg_NAME}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${binary})
endfunction()
