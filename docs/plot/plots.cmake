# `plots`: runs both programs on the shipped examples and draws build-dir/plots/example-plot.png
# with docs/plot/make-plots.sh. gnuplot is looked for when the target is built (GNUPLOT in the
# environment, else gnuplot on PATH), so installing it needs no new configure; without it the
# target says how to get it and fails.
add_custom_target(plots
  COMMAND ${CMAKE_COMMAND} -E env MKBND=$<TARGET_FILE:mkbnd> RSUM=$<TARGET_FILE:rsum>
          bash ${CMAKE_CURRENT_LIST_DIR}/make-plots.sh
          --table ${PROJECT_SOURCE_DIR}/examples/h1s.dat
          --sets ${PROJECT_SOURCE_DIR}/examples/hydrogen.dat
          ${PROJECT_BINARY_DIR}/plots/example-plot.png
  DEPENDS mkbnd rsum
  COMMENT "Drawing ${PROJECT_BINARY_DIR}/plots/example-plot.png"
  VERBATIM)
