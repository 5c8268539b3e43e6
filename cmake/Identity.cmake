# The program's identity, for the files made from it when the program is built: the Windows
# resources, the desktop entry and the AppStream metadata. The program itself holds the same
# values as constants (src/embedded_config.h); the tests check both against the same texts.
set(TARNWICK_PRODUCT_NAME "Tarnwick")
set(TARNWICK_APP_IDENTIFIER "com.tarnwick.tarnwick")
# The maker's name repeats the middle label of the identifier.
set(TARNWICK_COMPANY_NAME "tarnwick")
set(TARNWICK_VERSION "${PROJECT_VERSION}")
string(REPLACE "." "," TARNWICK_VERSION_COMMAS "${PROJECT_VERSION}")
set(TARNWICK_EXECUTABLE_NAME "tarnwick-desktop")
