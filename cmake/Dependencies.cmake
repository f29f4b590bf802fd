# SDL3 (built by tools/setup.sh), Dear ImGui compiled from its unpacked sources, GoogleTest.
# The Windows build takes SDL3, stb and GoogleTest from the builds setup.sh --windows makes.
set(VK3_PLATFORM_DEPS "${VK3_DEPS}")
if(WIN32)
  set(VK3_PLATFORM_DEPS "${VK3_DEPS}/win")
endif()
find_package(SDL3 3.2 CONFIG REQUIRED PATHS "${VK3_PLATFORM_DEPS}/sdl3" NO_DEFAULT_PATH)

set(VK3_IMGUI_DIR "${VK3_DEPS}/imgui")
if(NOT EXISTS "${VK3_IMGUI_DIR}/imgui.h")
  message(FATAL_ERROR "Dear ImGui not found in ${VK3_IMGUI_DIR}: run tools/setup.sh")
endif()
add_library(imgui STATIC
  ${VK3_IMGUI_DIR}/imgui.cpp
  ${VK3_IMGUI_DIR}/imgui_draw.cpp
  ${VK3_IMGUI_DIR}/imgui_tables.cpp
  ${VK3_IMGUI_DIR}/imgui_widgets.cpp
  ${VK3_IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp
  ${VK3_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp
  ${VK3_IMGUI_DIR}/backends/imgui_impl_sdlrenderer3.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${VK3_IMGUI_DIR} ${VK3_IMGUI_DIR}/backends ${VK3_IMGUI_DIR}/misc/cpp)
target_link_libraries(imgui PUBLIC SDL3::SDL3)
target_compile_options(imgui PRIVATE -w)

set(VK3_RUBIK_DIR "${VK3_DEPS}/rubik")
foreach(f Rubik-Regular.ttf Rubik-Bold.ttf OFL.txt)
  if(NOT EXISTS "${VK3_RUBIK_DIR}/${f}")
    message(FATAL_ERROR "${f} not found in ${VK3_RUBIK_DIR}: run tools/setup.sh")
  endif()
endforeach()

find_package(Threads REQUIRED)
# Outside Windows the toolkit asks fontconfig where the system keeps a face for a script.
if(NOT WIN32)
  find_package(Fontconfig REQUIRED)
endif()
if(VK3_TESTS)
  if(WIN32)
    find_package(GTest CONFIG REQUIRED PATHS "${VK3_PLATFORM_DEPS}/gtest" NO_DEFAULT_PATH)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# stb_image / stb_image_write from Debian's libstb-dev (implementations in libstb.so); for
# Windows the static libstb.a that setup.sh --windows compiles from the same headers.
if(WIN32)
  find_path(STB_INCLUDE_DIR stb_image.h PATHS "${VK3_PLATFORM_DEPS}/stb/include" NO_DEFAULT_PATH REQUIRED)
  find_library(STB_LIBRARY stb PATHS "${VK3_PLATFORM_DEPS}/stb/lib" NO_DEFAULT_PATH REQUIRED)
else()
  find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
  find_library(STB_LIBRARY stb REQUIRED)
endif()
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
target_link_libraries(stb INTERFACE ${STB_LIBRARY})
