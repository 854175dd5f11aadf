# How src/ is compiled, shared by the program's project and the fuzz target's
# project (fuzz/), so that both build the same code the same way.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Every effect is defined by IEEE double arithmetic in a fixed order: a fused
# multiply-add or fast-math would change pixels, so both are ruled out here.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
elseif(MSVC)
  add_compile_options(/W4 /fp:precise)
endif()

option(LUMIVEX_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(LUMIVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The thread sanitizer cannot share a build with the address sanitizer: its
# own build (build-tsan in CI) runs the tests that start threads.
option(LUMIVEX_TSAN "Build with the thread sanitizer" OFF)
if(LUMIVEX_TSAN)
  if(LUMIVEX_SANITIZE)
    message(FATAL_ERROR "LUMIVEX_TSAN and LUMIVEX_SANITIZE cannot be on in one build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
