# The streamed-reply rendering benchmark in the program's own web view.
# Run by hand: build/test/bench/kova-reply-render-bench
set(kova_reply_bench_script ${CMAKE_BINARY_DIR}/bench/reply-render-bench.js)
add_custom_command(
  OUTPUT ${kova_reply_bench_script}
  COMMAND ${KOVA_NODE} ${CMAKE_CURRENT_LIST_DIR}/build_page_bench.mjs ${CMAKE_SOURCE_DIR}/web ${kova_reply_bench_script}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/page_bench.tsx ${CMAKE_CURRENT_LIST_DIR}/replyText.ts ${CMAKE_CURRENT_LIST_DIR}/build_page_bench.mjs
          ${CMAKE_SOURCE_DIR}/web/src/chat/reply/ReplyContent.tsx ${CMAKE_SOURCE_DIR}/web/src/chat/reply/renderMarkdown.ts
          ${CMAKE_SOURCE_DIR}/web/src/chat/reply/splitReply.ts ${CMAKE_SOURCE_DIR}/web/src/chat/reply/streamingLexer.ts
  COMMENT "Building the streamed-reply benchmark page script"
  VERBATIM)
add_custom_target(kova_reply_bench_script DEPENDS ${kova_reply_bench_script})

add_executable(kova-reply-render-bench ${CMAKE_CURRENT_LIST_DIR}/reply_render_bench.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp)
target_include_directories(kova-reply-render-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e)
target_link_libraries(kova-reply-render-bench PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(kova-reply-render-bench PRIVATE
  KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}"
  KOVA_REPLY_BENCH_SCRIPT="${kova_reply_bench_script}")
set_target_properties(kova-reply-render-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(kova-reply-render-bench kova-desktop kova_reply_bench_script)
