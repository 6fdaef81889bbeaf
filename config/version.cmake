# The program's version is written once, as "version" in config/app.json; the generated sources and
# the installer take it from there. The page's package and the AppStream release list keep a copy
# for their own tools, so configuring stops when a copy names another version.
#
# include()d, this defines vq_read_version(). Run as
#   cmake -D VQ_SOURCE_DIR=<source tree> -P config/version.cmake
# it checks that tree.

# vq_read_version(<source tree> <variable>)
# Sets <variable> to the version of config/app.json after checking the copies against it.
function(vq_read_version source_dir out_var)
  set(app_json ${source_dir}/config/app.json)
  set(page_json ${source_dir}/ui/package.json)
  set(metainfo ${source_dir}/packaging/com.velquist.velquist.metainfo.xml)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${app_json} ${page_json} ${metainfo})

  file(READ ${app_json} text)
  string(JSON version ERROR_VARIABLE error GET "${text}" version)
  if(error OR NOT version)
    message(FATAL_ERROR "config/app.json has no \"version\"; it is the program's one version")
  endif()

  file(READ ${page_json} text)
  string(JSON page_version ERROR_VARIABLE error GET "${text}" version)
  if(error)
    set(page_version "no version")
  endif()
  if(NOT page_version STREQUAL version)
    message(FATAL_ERROR "ui/package.json names ${page_version}, config/app.json names ${version}: "
                        "write the version of config/app.json in ui/package.json too")
  endif()

  # The newest release comes first in the list.
  file(READ ${metainfo} text)
  if(text MATCHES "<release[^>]* version=\"([^\"]*)\"")
    set(release_version ${CMAKE_MATCH_1})
  else()
    set(release_version "no release")
  endif()
  if(NOT release_version STREQUAL version)
    message(FATAL_ERROR
            "the newest release of packaging/com.velquist.velquist.metainfo.xml is "
            "${release_version}, config/app.json names ${version}: add a <release> of ${version} "
            "at the head of its <releases>")
  endif()

  set(${out_var} ${version} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vq_read_version(${VQ_SOURCE_DIR} version)
  message(STATUS "version ${version}")
endif()
