# The Windows side: the framework layer, the program and the tests that run under Wine.
enable_language(RC)

add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# One self-contained executable: no MinGW runtime DLLs beside it. No link time in the
# programs' headers, so the same commit builds the same bytes.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)

target_sources(pelagon_core PRIVATE player/ProcessIdWindows.cpp recorder/HookValuesWindows.cpp)

add_library(pelagon_framework STATIC
  framework/Wnd.cpp
  framework/Dialog.cpp
  framework/Controls.cpp
  framework/WinApp.cpp
  framework/MessageBox.cpp
  framework/Thread.cpp
  framework/File.cpp
  framework/SafeFileWrite.cpp
  framework/SystemErrorText.cpp
  framework/FileDialog.cpp
)
target_include_directories(pelagon_framework PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pelagon_framework PUBLIC comctl32 shell32 user32 gdi32 kernel32 ole32 uuid)

# What a play needs of the system, which Pelagon and `mevtool.exe play` share: the clock, the
# wait and the injection, and the caption shown while it plays.
add_library(pelagon_play_windows STATIC
  player/SystemReplayEnvironment.cpp
  osd/OsdWindow.cpp
)
target_link_libraries(pelagon_play_windows PUBLIC pelagon_core pelagon_framework winmm)

# What a recording needs of the system, which Pelagon and `mevtool.exe record` share: the clock,
# and the events and the stop key the low-level hooks' calls give.
add_library(pelagon_record_windows STATIC
  recorder/RecordedInput.cpp
)
target_link_libraries(pelagon_record_windows PUBLIC pelagon_core)

# Everything of the program except its entry point, so Windows-side tests can link it.
add_library(pelagon_app STATIC
  ui/PelagonDlg.cpp
  recorder/Recording.cpp
  player/PlaybackCommands.cpp
  model/ScriptFiles.cpp
)
target_link_libraries(pelagon_app PUBLIC pelagon_core pelagon_framework pelagon_play_windows pelagon_record_windows)

add_executable(Pelagon WIN32 app/PelagonApp.cpp framework/WinMain.cpp res/Pelagon.rc)
target_link_libraries(Pelagon PRIVATE pelagon_app)
target_link_options(Pelagon PRIVATE -municode)

# A diagnostic build, never the product, times the recording's mouse hook and each stop's steps
# in process. diagnostics/ is a watcher of the dialog (ui/ActivityWatcher.h), which the program
# puts in place at start-up with this option; without it nothing of diagnostics/ is built.
option(PELAGON_DIAGNOSTICS "Time the recording hook and write the figures to %TEMP% when a recording stops" OFF)
if(PELAGON_DIAGNOSTICS)
  add_library(pelagon_diagnostics STATIC
    diagnostics/DiagnosticWatcher.cpp
    diagnostics/StopLog.cpp
    diagnostics/HookTiming.cpp
  )
  target_link_libraries(pelagon_diagnostics PUBLIC pelagon_core psapi)
  target_link_libraries(Pelagon PRIVATE pelagon_diagnostics)
  target_compile_definitions(Pelagon PRIVATE PELAGON_DIAGNOSTICS)
endif()

# The version block and the release archive's name take the project's version, so the number
# is written in one place only. Parts it leaves out count as 0 in the four-part form.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(PELAGON_VERSION_${part} "${PROJECT_VERSION_${part}}")
  if(PELAGON_VERSION_${part} STREQUAL "")
    set(PELAGON_VERSION_${part} 0)
  endif()
endforeach()
configure_file(res/PelagonVersion.h.in ${CMAKE_BINARY_DIR}/generated/PelagonVersion.h @ONLY)
# The test programs compile the same resource script, so every target here sees the header.
include_directories(${CMAKE_BINARY_DIR}/generated)
target_include_directories(Pelagon PRIVATE ${CMAKE_BINARY_DIR}/generated)

add_subdirectory(tests/tools)
add_subdirectory(bench/wine/helpers)
add_subdirectory(tests/e2e)
add_subdirectory(tests/windows)
