# Machine identity (network adapters, SMBIOS) and ICMP echo.
list(APPEND OS_SOURCES firmware_table.cpp icmp.cpp network_adapters.cpp)
