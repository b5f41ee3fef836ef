# The catalogue's JSON services and the address they live at.
list(APPEND FOUNDATION_SOURCES catalogueUrl.cpp softWebApi.cpp)
