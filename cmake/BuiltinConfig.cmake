# The built-in configuration. Every value is a compile-time constant; the
# three overrides below exist for development and test builds only, are set
# at configure time, and are refused in a product build.
set(TAMO_DEFAULT_SERVICE_ORIGIN "https://chat.tamoapp.ru")
# Public half of the release signing key (base64 of the minisign .pub file).
set(TAMO_DEFAULT_UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQUE3QTMyNTkzQkVGMzhBClJXU0s4NzZUSmFPbkNnOVU0SWN3ZFlzdVh2RDR4WUtWZUxIeVBWNW9Tenc5ZVF2Z0cxRW1ZU2diCg==")

option(TAMO_PRODUCT_BUILD "Product build: no configuration overrides allowed" OFF)
set(TAMO_SERVICE_ORIGIN "" CACHE STRING "Development/test override of the service origin, e.g. https://localhost:8443")
set(TAMO_UPDATE_PUBKEY "" CACHE STRING "Development/test override of the update public key (base64 of a minisign .pub file)")
set(TAMO_TEST_CA_CERT "" CACHE FILEPATH "Development/test: one extra trusted certificate (PEM file)")

if(TAMO_PRODUCT_BUILD AND (TAMO_SERVICE_ORIGIN OR TAMO_UPDATE_PUBKEY OR TAMO_TEST_CA_CERT))
  message(FATAL_ERROR "a product build takes no TAMO_SERVICE_ORIGIN, TAMO_UPDATE_PUBKEY or TAMO_TEST_CA_CERT override")
endif()

# Product name, application identifier and maker: the shell's names, and
# the installer's (packaging/windows).
set(TAMO_CFG_PRODUCT_NAME "Tamo")
set(TAMO_CFG_IDENTIFIER "ru.tamoapp.tamo")
set(TAMO_CFG_AUTHORS "Tamo")

# The version the shell reports and the installer carries: the project's
# (project() in CMakeLists.txt) unless TAMO_VERSION names another. A release
# of another version sets it (tools/release/make-release), and so can a test
# build that needs an older and a newer copy of the shell. Empty by default,
# so that a build folder follows the project's version when that changes.
set(TAMO_VERSION "" CACHE STRING "The shell's version (semantic version); empty: the project's")
set(TAMO_CFG_VERSION "${PROJECT_VERSION}")
if(TAMO_VERSION)
  set(TAMO_CFG_VERSION "${TAMO_VERSION}")
endif()
if(NOT TAMO_CFG_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "TAMO_VERSION must be a semantic version such as 1.7.11, not '${TAMO_CFG_VERSION}'")
endif()
# major.minor.patch.0, the form of Windows version resources.
set(TAMO_CFG_VERSION_QUAD "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")

set(TAMO_CFG_SERVICE_ORIGIN "${TAMO_DEFAULT_SERVICE_ORIGIN}")
if(TAMO_SERVICE_ORIGIN)
  if(NOT TAMO_SERVICE_ORIGIN MATCHES "^https://[^/?#]+$")
    message(FATAL_ERROR "TAMO_SERVICE_ORIGIN must be https://host[:port], not '${TAMO_SERVICE_ORIGIN}'")
  endif()
  set(TAMO_CFG_SERVICE_ORIGIN "${TAMO_SERVICE_ORIGIN}")
endif()
# The apt repository the Debian package's source entry names: on the
# service, so a development build's package follows its service override.
set(TAMO_CFG_APT_REPOSITORY "${TAMO_CFG_SERVICE_ORIGIN}/apt")
set(TAMO_CFG_UPDATE_PUBKEY "${TAMO_DEFAULT_UPDATE_PUBKEY}")
if(TAMO_UPDATE_PUBKEY)
  set(TAMO_CFG_UPDATE_PUBKEY "${TAMO_UPDATE_PUBKEY}")
endif()
set(TAMO_CFG_TEST_CA_CERT "${TAMO_TEST_CA_CERT}")
if(TAMO_PRODUCT_BUILD)
  set(TAMO_PRODUCT_BUILD_BOOL true)
else()
  set(TAMO_PRODUCT_BUILD_BOOL false)
endif()

configure_file("${PROJECT_SOURCE_DIR}/cmake/build_config.hpp.in"
               "${CMAKE_BINARY_DIR}/generated/tamo/build_config.hpp" @ONLY)
add_library(tamo_build_config INTERFACE)
target_include_directories(tamo_build_config INTERFACE "${CMAKE_BINARY_DIR}/generated")
