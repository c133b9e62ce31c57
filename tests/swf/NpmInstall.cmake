# Installs the pinned npm packages of the SWF parser check into a folder of
# the build tree. Runs as a CTest fixture:
#   cmake -DSOURCE_DIR=<tests/swf> -DPREFIX=<build folder> -P NpmInstall.cmake
# A folder already installed from the same lock file is left as it is.
file(MAKE_DIRECTORY ${PREFIX})
set(stamp ${PREFIX}/installed-lock.json)
if(EXISTS ${stamp} AND EXISTS ${PREFIX}/node_modules/swf-parser/package.json)
  file(SHA256 ${stamp} have)
  file(SHA256 ${SOURCE_DIR}/package-lock.json want)
  if(have STREQUAL want)
    message(STATUS "swf-parser already installed in ${PREFIX}")
    return()
  endif()
endif()
file(COPY ${SOURCE_DIR}/package.json ${SOURCE_DIR}/package-lock.json DESTINATION ${PREFIX})
find_program(NPM npm REQUIRED)
set(attempt 0)
while(attempt LESS 3)
  math(EXPR attempt "${attempt} + 1")
  execute_process(
    COMMAND ${NPM} ci --prefix ${PREFIX} --no-audit --no-fund --prefer-offline --fetch-retries=4
    RESULT_VARIABLE result)
  if(result EQUAL 0)
    file(COPY_FILE ${SOURCE_DIR}/package-lock.json ${stamp})
    return()
  endif()
  message(WARNING "npm ci failed (attempt ${attempt}): ${result}")
endwhile()
message(FATAL_ERROR "Could not install swf-parser with npm ci")
