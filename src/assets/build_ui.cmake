# Runs the web UI build (npm run build in ui/) and touches STAMP on success.
# cmake -DUI_DIR=... -DSTAMP=... -P build_ui.cmake
if(NOT EXISTS "${UI_DIR}/node_modules")
  message(FATAL_ERROR "ui/node_modules is missing: run scripts/install-deps (npm ci in ui/) first")
endif()
find_program(NPM npm REQUIRED)
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm run build in ui/ failed (${status})")
endif()
if(NOT EXISTS "${UI_DIR}/dist/index.html")
  message(FATAL_ERROR "npm run build in ui/ wrote no dist/index.html")
endif()
file(TOUCH "${STAMP}")
