# The second start's hand-over writer and the link tests.
list(APPEND FOUNDATION_SOURCES handover.cpp)
