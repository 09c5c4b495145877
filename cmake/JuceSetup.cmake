# JUCE 7.0.5 from Debian's juce-modules-source. The modules are compiled once
# into one static library (vk_juce) that the plug-in, the tools and the tests
# share.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian strips JUCE's bundled zlib/libpng/libjpeg: link the system ones.
if(NOT TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
  pkg_check_modules(JUCE_IMG_LINUX_DEPS REQUIRED IMPORTED_TARGET libpng libjpeg)
  add_library(juce::pkgconfig_JUCE_IMG_LINUX_DEPS ALIAS PkgConfig::JUCE_IMG_LINUX_DEPS)
endif()

set(VK_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_AU=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_ARA=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_XRANDR=1
)

set(VK_JUCE_MODULES
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  juce::juce_audio_basics juce::juce_audio_processors)

add_library(vk_juce STATIC)
target_link_libraries(vk_juce PRIVATE ${VK_JUCE_MODULES})
target_compile_definitions(vk_juce PUBLIC ${VK_JUCE_DEFINITIONS})
set_target_properties(vk_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Consumers see the module headers and the module-availability macros, but not
# the module sources (those are compiled here only).
foreach(m IN LISTS VK_JUCE_MODULES)
  target_include_directories(vk_juce SYSTEM PUBLIC $<TARGET_PROPERTY:${m},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(vk_juce PUBLIC $<TARGET_PROPERTY:${m},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
find_package(Threads REQUIRED)
pkg_check_modules(VK_X11_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
target_link_libraries(vk_juce PUBLIC ZLIB::ZLIB juce::pkgconfig_JUCE_IMG_LINUX_DEPS
  PkgConfig::VK_X11_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
# The framework is compiled with line tables only (-g1 by default): its
# frames in a stack trace still name lines, it compiles about a third faster
# than with full debug information, and every program that links it links
# faster. Set VK_JUCE_DEBUG_FLAGS=-g to step through the framework.
set(VK_JUCE_DEBUG_FLAGS -g1 CACHE STRING "Debug-information flags of the framework's modules")
target_compile_options(vk_juce PRIVATE -w ${VK_JUCE_DEBUG_FLAGS})
# The framework's GIF decoder (X11 builds its dragging-hand cursor from a GIF)
# copies the two bytes before its code buffer on its first block, bytes of
# its own object that it then never uses. The address sanitizer still watches
# that module; only the undefined-behaviour bounds check, which would end
# every program that shows that cursor, is left out there.
if(VK_ASAN)
  set_source_files_properties(/usr/share/juce/modules/juce_graphics/juce_graphics.cpp
    TARGET_DIRECTORY vk_juce PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
