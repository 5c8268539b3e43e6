# The WebView2 SDK for the Windows backend (shell/win32), fetched when the build is configured and
# kept in the build tree; nothing of it is in git. NuGet's package Microsoft.Web.WebView2 is
# restored by the machine's dotnet client from a throw-away project that only downloads it.
#
# Defines:
#   webview2_sdk              INTERFACE target: the SDK's headers (WebView2.h,
#                             WebView2EnvironmentOptions.h) and the EventToken.h they include,
#                             and TARNWICK_WEBVIEW2_TARGET_VERSION, the runtime version the SDK
#                             was made for ("144.0.3719.77")
#   TARNWICK_WEBVIEW2_LOADER  the package's WebView2Loader.dll for 64-bit Windows; the program
#                             loads it at run time from its own folder
#
# The package's import and static libraries are MSVC objects that MinGW-w64 cannot link, so the
# loader DLL is loaded with LoadLibraryW instead (shell/win32/webview_loader.cpp).
include_guard(GLOBAL)

set(TARNWICK_WEBVIEW2_VERSION 1.0.3719.77 CACHE STRING "Version of the WebView2 SDK package")

block(SCOPE_FOR VARIABLES PROPAGATE TARNWICK_WEBVIEW2_LOADER)
  set(sdk "${CMAKE_BINARY_DIR}/webview2-sdk")
  string(TOLOWER "microsoft.web.webview2/${TARNWICK_WEBVIEW2_VERSION}" package_path)
  set(package "${sdk}/packages/${package_path}")
  set(header "${package}/build/native/include/WebView2.h")
  set(loader "${package}/runtimes/win-x64/native/WebView2Loader.dll")

  if(NOT EXISTS "${header}" OR NOT EXISTS "${loader}")
    find_program(TARNWICK_DOTNET dotnet)
    if(NOT TARNWICK_DOTNET)
      message(FATAL_ERROR
        "The Windows program needs the WebView2 SDK, which the build fetches from NuGet with the "
        "dotnet client; no dotnet command was found on PATH.")
    endif()
    # The project only downloads the package: no framework reference, nothing built.
    file(WRITE "${sdk}/fetch/fetch.csproj" [=[
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
    <DisableImplicitFrameworkReferences>true</DisableImplicitFrameworkReferences>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Microsoft.Web.WebView2" Version="[@version@]" />
  </ItemGroup>
</Project>
]=])
    file(READ "${sdk}/fetch/fetch.csproj" project)
    string(REPLACE "@version@" "${TARNWICK_WEBVIEW2_VERSION}" project "${project}")
    file(WRITE "${sdk}/fetch/fetch.csproj" "${project}")
    message(STATUS "Fetching the WebView2 SDK ${TARNWICK_WEBVIEW2_VERSION} from NuGet")
    # The client's own first-run files and caches stay in the build tree too.
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
              DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 "DOTNET_CLI_HOME=${sdk}/home"
              "NUGET_PACKAGES=${sdk}/packages"
              "${TARNWICK_DOTNET}" restore "${sdk}/fetch/fetch.csproj" --packages "${sdk}/packages"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT EXISTS "${header}" OR NOT EXISTS "${loader}")
      message(FATAL_ERROR
        "Fetching the WebView2 SDK ${TARNWICK_WEBVIEW2_VERSION} failed (dotnet restore: "
        "${status}):\n${output}")
    endif()
  endif()

  # WebView2.h includes EventToken.h, which MinGW-w64 ships only as eventtoken.h.
  set(shim "${sdk}/include")
  file(CONFIGURE OUTPUT "${shim}/EventToken.h" CONTENT "#include <eventtoken.h>\n")

  # The runtime version the SDK was made for, which the environment asks the runtime to be
  # compatible with (the SDK's own options object does the same).
  file(STRINGS "${package}/build/native/include/WebView2EnvironmentOptions.h" target_line
       REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
  string(REGEX REPLACE ".*L\"([0-9.]+)\".*" "\\1" target_version "${target_line}")
  if(NOT target_version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "The WebView2 SDK's WebView2EnvironmentOptions.h names no target runtime "
                        "version (CORE_WEBVIEW_TARGET_PRODUCT_VERSION)")
  endif()

  add_library(webview2_sdk INTERFACE)
  target_compile_definitions(webview2_sdk INTERFACE
                             "TARNWICK_WEBVIEW2_TARGET_VERSION=\"${target_version}\"")
  # The SDK's headers are not ours: their warnings are not the build's.
  target_include_directories(webview2_sdk SYSTEM INTERFACE "${package}/build/native/include"
                                                           "${shim}")
  set(TARNWICK_WEBVIEW2_LOADER "${loader}")
endblock()

# tarnwick_install_webview_loader(<target>): puts the loader beside the target's executable, where
# the program loads it from.
function(tarnwick_install_webview_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${TARNWICK_WEBVIEW2_LOADER}"
            "$<TARGET_FILE_DIR:${target}>/WebView2Loader.dll"
    VERBATIM)
endfunction()
