# What `cmake --graphviz=FILE` draws: the program's own targets and how they link, without
# the tests, the benchmarks, the tools and the system libraries.
set(GRAPHVIZ_GRAPH_NAME "Tonlark-EO")
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_IGNORE_TARGETS ".*Test$" ".*Bench$" "^draw-keyboard$" "^close-window$" "^tonlark-make-icons$")
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
