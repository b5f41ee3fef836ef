# Machine identity (network adapters, SMBIOS) and ICMP echo.
list(APPEND OS_SOURCES icmp.cpp)
