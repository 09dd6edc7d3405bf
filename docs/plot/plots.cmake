# `plots`: runs both programs on the shipped examples and draws build-dir/plots/example-plot.png
# with docs/plot/make-plots.sh. Without gnuplot the target says how to get it and fails.
find_program(GNUPLOT_EXECUTABLE gnuplot)
mark_as_advanced(GNUPLOT_EXECUTABLE)
if(GNUPLOT_EXECUTABLE)
  add_custom_target(plots
    COMMAND ${CMAKE_COMMAND} -E env GNUPLOT=${GNUPLOT_EXECUTABLE} MKBND=$<TARGET_FILE:mkbnd>
            RSUM=$<TARGET_FILE:rsum>
            bash ${CMAKE_CURRENT_LIST_DIR}/make-plots.sh
            --table ${PROJECT_SOURCE_DIR}/examples/h1s.dat
            --sets ${PROJECT_SOURCE_DIR}/examples/hydrogen.dat
            ${PROJECT_BINARY_DIR}/plots/example-plot.png
    DEPENDS mkbnd rsum
    COMMENT "Drawing ${PROJECT_BINARY_DIR}/plots/example-plot.png"
    VERBATIM)
else()
  add_custom_target(plots
    COMMAND ${CMAKE_COMMAND} -E echo "plots: gnuplot was not found. Install it (Debian, Ubuntu: \
apt-get install gnuplot-nox; Fedora: dnf install gnuplot; macOS: brew install gnuplot), then run \
cmake again (or set GNUPLOT_EXECUTABLE) and build this target."
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
