# The registry (an SQLite database shared by processes) and the Windows
# Installer product records kept in it.
find_package(SQLite3 REQUIRED)
find_package(fmt REQUIRED)
list(APPEND OS_SOURCES
  installer_products.cpp
  registry.cpp
  registry_data.cpp
  registry_store.cpp
  registry_views.cpp
  registry_wal_watch.cpp)
list(APPEND OS_LIBS SQLite::SQLite3 fmt::fmt)
