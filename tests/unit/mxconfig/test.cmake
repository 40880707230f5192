# The configuration program's screens, driven in memory.
target_link_libraries(${t} PRIVATE mx_config)
