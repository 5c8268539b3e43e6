# The platform the program is built for, and with it the platform services (src/platform/<platform>,
# lib/fatal/<platform>) and the shell backend (shell/<backend>). Each target system has exactly one
# of each; asking for another, or for none, stops the configuration here rather than failing later
# in a compiler or linker message.
#
#   Linux:   TARNWICK_PLATFORM=posix  TARNWICK_BACKEND=gtk    (GTK 3 + WebKitGTK 4.1)
#   Windows: TARNWICK_PLATFORM=win32  TARNWICK_BACKEND=win32  (Win32 + WebView2)

set(tarnwick_platform_of_Linux posix)
set(tarnwick_backend_of_Linux gtk)
set(tarnwick_platform_of_Windows win32)
set(tarnwick_backend_of_Windows win32)

if(NOT DEFINED tarnwick_platform_of_${CMAKE_SYSTEM_NAME})
  message(FATAL_ERROR
    "Tarnwick Desktop is built for Linux or Windows; this build is for \"${CMAKE_SYSTEM_NAME}\".")
endif()
set(tarnwick_expected_platform "${tarnwick_platform_of_${CMAKE_SYSTEM_NAME}}")
set(tarnwick_expected_backend "${tarnwick_backend_of_${CMAKE_SYSTEM_NAME}}")

set(TARNWICK_PLATFORM "${tarnwick_expected_platform}" CACHE STRING
    "Platform services: posix (Linux) or win32 (Windows)")
set_property(CACHE TARNWICK_PLATFORM PROPERTY STRINGS posix win32)
set(TARNWICK_BACKEND "${tarnwick_expected_backend}" CACHE STRING
    "Shell backend: gtk (Linux) or win32 (Windows)")
set_property(CACHE TARNWICK_BACKEND PROPERTY STRINGS gtk win32)

if(NOT TARNWICK_PLATFORM STREQUAL tarnwick_expected_platform)
  message(FATAL_ERROR
    "TARNWICK_PLATFORM is \"${TARNWICK_PLATFORM}\", but a ${CMAKE_SYSTEM_NAME} build uses the "
    "platform services \"${tarnwick_expected_platform}\".")
endif()
if(NOT TARNWICK_BACKEND STREQUAL tarnwick_expected_backend)
  message(FATAL_ERROR
    "TARNWICK_BACKEND is \"${TARNWICK_BACKEND}\", but a ${CMAKE_SYSTEM_NAME} build uses the shell "
    "backend \"${tarnwick_expected_backend}\".")
endif()
message(STATUS "Tarnwick Desktop: platform ${TARNWICK_PLATFORM}, shell backend ${TARNWICK_BACKEND}")

if(TARNWICK_PLATFORM STREQUAL "win32")
  # Windows 10 and later; the wide-character API throughout; windows.h without min/max macros.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                          WINVER=0x0A00)
endif()
