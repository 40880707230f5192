# The tests run the built mxconfig on a pseudo-terminal.
add_dependencies(${t} mxconfig)
