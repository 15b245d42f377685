# lanxiu_windows_resources(TARGET DESCRIPTION): the icon, version and manifest resources
# of a Windows program file (app/windows/version.rc.in, lanxiu.manifest.in), where the
# build renders the icon.
function(lanxiu_windows_resources target description)
  if(NOT WIN32 OR NOT LANXIU_WINDOWS_ICON)
    return()
  endif()
  set(LANXIU_FILE_NAME ${target})
  set(LANXIU_FILE_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  set(LANXIU_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/lanxiu.manifest.in ${LANXIU_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} lanxiu_windows_icon)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${LANXIU_WINDOWS_ICON} ${LANXIU_MANIFEST})
endfunction()
