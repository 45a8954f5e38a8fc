# Text recognition of a screenshot under load, with and without Tesseract's
# own thread teams.
kova_add_benchmark(recognition_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/recognition_bench.cpp
  LIBS kova_native_linux PkgConfig::KOVA_VIPS)
