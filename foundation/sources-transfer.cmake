# The bounds every HTTP transfer keeps (protocols, time-outs, the trickle
# rule, the reply's size), shared by the HTTP wrapper and the signed API.
list(APPEND FOUNDATION_SOURCES transferRules.cpp)
