# Builds the page in UI_DIR with NPM, skipping what its inputs have not changed since last time:
# `npm ci` runs when the lock file changed, `npm run build` when any input of the page did.
# The stamps live in node_modules, which belongs to the install they describe.
cmake_minimum_required(VERSION 3.25)

function(inputs_digest out_var)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       ${UI_DIR}/src/* ${UI_DIR}/public/* ${UI_DIR}/scripts/*)
  list(FILTER files EXCLUDE REGEX "\\.test\\.[jt]sx?$")
  file(GLOB top_level ${UI_DIR}/*.json ${UI_DIR}/*.ts ${UI_DIR}/*.js ${UI_DIR}/*.mjs
       ${UI_DIR}/*.html)
  list(APPEND files ${top_level})
  list(SORT files)
  set(listing "")
  foreach(file ${files})
    file(SHA256 ${file} digest)
    string(APPEND listing "${file} ${digest}\n")
  endforeach()
  string(SHA256 digest "${listing}")
  set(${out_var} ${digest} PARENT_SCOPE)
endfunction()

function(run_npm)
  execute_process(COMMAND ${NPM} ${ARGN} WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ${ARGN} failed in ${UI_DIR}")
  endif()
endfunction()

set(install_stamp ${UI_DIR}/node_modules/.vq-installed-lock.sha256)
set(build_stamp ${UI_DIR}/node_modules/.vq-built-inputs.sha256)

file(SHA256 ${UI_DIR}/package-lock.json lock_digest)
set(installed "")
if(EXISTS ${install_stamp})
  file(READ ${install_stamp} installed)
endif()
if(NOT installed STREQUAL lock_digest)
  message(STATUS "Installing the page's packages (npm ci)")
  run_npm(ci --no-audit --no-fund)
  file(WRITE ${install_stamp} ${lock_digest})
endif()

inputs_digest(inputs)
set(built "")
if(EXISTS ${build_stamp})
  file(READ ${build_stamp} built)
endif()
if(NOT built STREQUAL inputs OR NOT EXISTS ${UI_DIR}/dist/index.html)
  message(STATUS "Building the page (npm run build)")
  run_npm(run build)
  file(WRITE ${build_stamp} ${inputs})
endif()
