kova_add_test(mail_pdf_preview_tests LABEL mail SOURCES ${CMAKE_CURRENT_LIST_DIR}/previews_test.cpp)
