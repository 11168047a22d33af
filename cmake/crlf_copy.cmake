# Copies the text file IN to OUT with every line ending in CR LF (a line that already ends in
# CR LF keeps it): cmake -DIN=<file> -DOUT=<file> -P crlf_copy.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
