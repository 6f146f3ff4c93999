# Compiler flags shared by every target: warnings, developer mode and sanitizers.
set(VORN_SANITIZER_FLAGS "")
if(VORN_ASAN AND VORN_TSAN)
  message(FATAL_ERROR "VORN_ASAN and VORN_TSAN cannot be combined")
endif()
if(VORN_ASAN)
  set(VORN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(VORN_TSAN)
  set(VORN_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(VORN_SANITIZER_FLAGS)
  # Applied globally so that GoogleTest and every test binary agree with the libraries.
  add_compile_options(${VORN_SANITIZER_FLAGS})
  add_link_options(${VORN_SANITIZER_FLAGS})
endif()

function(vorn_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wno-missing-field-initializers)
  if(VORN_DEVELOPER)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(VORN_FUZZ)
  # Instrument every library for coverage feedback; the fuzz targets add the libFuzzer main.
  # Undefined behaviour must stop the run, or libFuzzer never records the input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
