# The IP helper's TCP table (sockets and their owning processes).
list(APPEND OS_SOURCES tcp_table.cpp)
