# LUMORA_SANITIZE=address: ASan + UBSan (float-cast-overflow included), abort on first report.
# LUMORA_SANITIZE=thread: TSan.
if(LUMORA_SANITIZE STREQUAL "address")
  set(_san "-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer")
elseif(LUMORA_SANITIZE STREQUAL "thread")
  set(_san "-fsanitize=thread -fno-omit-frame-pointer")
elseif(NOT LUMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMORA_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(DEFINED _san)
  string(APPEND CMAKE_C_FLAGS " ${_san}")
  string(APPEND CMAKE_CXX_FLAGS " ${_san}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_san}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_san}")
endif()
# libFuzzer is guided by coverage of the code under test, so the libraries are
# instrumented as well as the fuzz targets themselves.
if(LUMORA_FUZZ)
  string(APPEND CMAKE_C_FLAGS " -fsanitize=fuzzer-no-link")
  string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link")
endif()
