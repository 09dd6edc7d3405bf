# `plots`: runs both programs on the shipped examples and draws build-dir/plots/example-plot.png.
# Defined only when gnuplot is installed.
find_program(GNUPLOT_EXECUTABLE gnuplot)
mark_as_advanced(GNUPLOT_EXECUTABLE)
if(GNUPLOT_EXECUTABLE)
  add_custom_target(plots
    COMMAND ${CMAKE_COMMAND} -E env GNUPLOT=${GNUPLOT_EXECUTABLE}
            bash ${CMAKE_CURRENT_LIST_DIR}/make-plots.sh $<TARGET_FILE:mkbnd> $<TARGET_FILE:rsum>
            ${PROJECT_BINARY_DIR}/plots/example-plot.png
    DEPENDS mkbnd rsum
    COMMENT "Drawing ${PROJECT_BINARY_DIR}/plots/example-plot.png"
    VERBATIM)
endif()
