# Placing a full screen of prompts and fields in the screen model, first
# into an empty window and then again over itself (every object reused).
kor_bench(screen_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/screen/screen_bench.cpp DEPS kor_gui_headless kor_screen kor_base)
