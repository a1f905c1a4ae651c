# The VST 3 SDK subset that Debian ships with JUCE. We compile the pieces we need into one
# static library and never edit them; their warnings are not ours to fix, so they are silenced.
set(VST3_SDK_ROOT "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "Root of the VST 3 SDK (pluginterfaces, base, public.sdk)")
if(NOT EXISTS "${VST3_SDK_ROOT}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "VST 3 SDK not found at ${VST3_SDK_ROOT}; install juce-modules-source-data (scripts/test does)")
endif()

set(_sdk_sources
  pluginterfaces/base/conststringtable.cpp
  pluginterfaces/base/coreiids.cpp
  pluginterfaces/base/funknown.cpp
  pluginterfaces/base/ustring.cpp
  base/source/baseiids.cpp
  base/source/fbuffer.cpp
  base/source/fdebug.cpp
  base/source/fobject.cpp
  base/source/fstreamer.cpp
  base/source/fstring.cpp
  base/source/updatehandler.cpp
  base/thread/source/flock.cpp
  public.sdk/source/common/memorystream.cpp
  public.sdk/source/common/pluginview.cpp
  public.sdk/source/vst/vstbus.cpp
  public.sdk/source/vst/vstcomponent.cpp
  public.sdk/source/vst/vstcomponentbase.cpp
  public.sdk/source/vst/vsteditcontroller.cpp
  public.sdk/source/vst/vstinitiids.cpp
  public.sdk/source/vst/vstparameters.cpp
)
list(TRANSFORM _sdk_sources PREPEND "${VST3_SDK_ROOT}/")
# Definitions the subset leaves out (ours, see source/sdk/sdk_gaps).
file(GLOB _sdk_gaps CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/sdk/sdk_gaps/*.cpp")
# The Linux view-hosting interfaces (run loop, its handlers) exist only in Linux builds of the SDK.
if(WIN32)
  list(FILTER _sdk_gaps EXCLUDE REGEX "/linux_[^/]*\\.cpp$")
endif()
list(APPEND _sdk_sources ${_sdk_gaps})

add_library(vst3sdk STATIC ${_sdk_sources})
target_include_directories(vst3sdk SYSTEM PUBLIC "${VST3_SDK_ROOT}")
target_compile_definitions(vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(vst3sdk PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(vst3sdk PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
