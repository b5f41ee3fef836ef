# The user's settings file and the Control Panel entry.
list(APPEND FOUNDATION_SOURCES settingsFile.cpp controlPanelEntry.cpp)
