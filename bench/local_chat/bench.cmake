kova_add_benchmark(local_chat_stream_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/local_chat_stream_bench.cpp
  LIBS kova_fake_model_servers)
