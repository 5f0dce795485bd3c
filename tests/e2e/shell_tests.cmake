# The shell's end-to-end tests (label e2e): the real `tamo` under Xvfb with
# openbox, a private D-Bus session and stand-ins for the tray watcher and the
# notification server (standins.py), against the local test service
# (tools/test-service). harness.py starts all of it; test_*.py judge.
#
# They need a development configuration whose service origin is the local
# service, https://localhost:<port>, and which trusts a test certificate
# (preset gtk-e2e); the harness makes that certificate at test time. In any
# other configuration nothing is registered here. Whatever is missing at test
# time (a program, the shell, python3-gi) fails the tests; they never skip.
if(NOT TAMO_SERVICE_ORIGIN MATCHES "^https://localhost:[0-9]+$" OR NOT TAMO_TEST_CA_CERT)
  return()
endif()

find_package(Python3 COMPONENTS Interpreter)

# The stand-ins need GObject introspection, which Debian ships for its own
# Python only (python3-gi).
set(TAMO_E2E_GI_PYTHON "" CACHE FILEPATH "Python with GObject introspection for the e2e stand-ins")
set(_gi_python "${TAMO_E2E_GI_PYTHON}")
if(NOT _gi_python)
  foreach(_candidate /usr/bin/python3 "${Python3_EXECUTABLE}")
    if(_candidate AND EXISTS "${_candidate}")
      execute_process(COMMAND "${_candidate}" -c "import gi; gi.require_version('Gio', '2.0')"
                      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
      if(_rc EQUAL 0)
        set(_gi_python "${_candidate}")
        break()
      endif()
    endif()
  endforeach()
endif()

# What ./test builds before running these tests.
add_custom_target(tamo_e2e)
add_dependencies(tamo_e2e tamo)

set(_problem "")
if(NOT Python3_Interpreter_FOUND)
  set(_problem "python3 not found")
elseif(NOT _gi_python)
  set(_problem "no Python with GObject introspection: install python3-gi (scripts/debian-packages.txt)")
endif()

set(_tests window page update recovery runtime clipboard clipboard_exchange accessibility focus)
if(_problem)
  foreach(_t IN LISTS _tests)
    add_test(NAME e2e_shell_${_t} COMMAND "${CMAKE_COMMAND}" -E echo "e2e tests cannot run: ${_problem}")
    set_tests_properties(e2e_shell_${_t} PROPERTIES WILL_FAIL TRUE LABELS e2e)
  endforeach()
  foreach(_t focus clipboard)
    add_test(NAME e2e_wayland_${_t} COMMAND "${CMAKE_COMMAND}" -E echo "e2e tests cannot run: ${_problem}")
    set_tests_properties(e2e_wayland_${_t} PROPERTIES WILL_FAIL TRUE LABELS e2e-wayland)
  endforeach()
  return()
endif()

foreach(_t IN LISTS _tests)
  add_test(NAME e2e_shell_${_t}
           COMMAND "${Python3_EXECUTABLE}" -m unittest -v test_${_t}
           WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties(e2e_shell_${_t} PROPERTIES
    LABELS e2e
    TIMEOUT 240
    # One service port (the origin's) for all of them.
    RESOURCE_LOCK tamo_e2e_service
    ENVIRONMENT "TAMO_E2E_SHELL=$<TARGET_FILE:tamo>;TAMO_E2E_ORIGIN=${TAMO_SERVICE_ORIGIN};TAMO_E2E_CA_CERT=${TAMO_TEST_CA_CERT};TAMO_E2E_PUBKEY=${TAMO_CFG_UPDATE_PUBKEY};TAMO_E2E_WORK=${CMAKE_CURRENT_BINARY_DIR}/shell-work;TAMO_E2E_GI_PYTHON=${_gi_python};PYTHONDONTWRITEBYTECODE=1;TAMO_E2E_UPDATE_BUILD=${CMAKE_BINARY_DIR}-update")
endforeach()
# The update test builds two releases of the shell in <build>-update: the
# first run compiles the shell there (mostly from ccache), later runs only
# the configuration.
set_tests_properties(e2e_shell_update PROPERTIES TIMEOUT 900)
set_tests_properties(e2e_shell_focus e2e_shell_clipboard_exchange PROPERTIES
  ENVIRONMENT_MODIFICATION "TAMO_E2E_DISPLAY=set:x11")

# The same focus and clipboard tests on a Wayland compositor (sway,
# headless): label e2e-wayland, which ./test runs after the X11 tier.
get_test_property(e2e_shell_focus ENVIRONMENT _focus_env)
foreach(_pair focus:focus clipboard:clipboard_exchange)
  string(REPLACE ":" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _module)
  add_test(NAME e2e_wayland_${_name}
           COMMAND "${Python3_EXECUTABLE}" -m unittest -v test_${_module}
           WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties(e2e_wayland_${_name} PROPERTIES
    LABELS e2e-wayland
    TIMEOUT 300
    RESOURCE_LOCK tamo_e2e_service
    ENVIRONMENT "${_focus_env}"
    ENVIRONMENT_MODIFICATION "TAMO_E2E_DISPLAY=set:wayland")
endforeach()
# Recovery waits out the shell's pauses (a hidden window's grow to 16 s).
set_tests_properties(e2e_shell_recovery PROPERTIES TIMEOUT 480)
