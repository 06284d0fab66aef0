# consoletest.dlm as an older build might have left it: it disagrees with the library.
MODULE CONSOLETEST
DESCRIPTION An out-of-date description
VERSION 0.9
SOURCE Sonarel console tests
BUILD_DATE Jan 01 2020
STRUCTURE CT_THING
STRUCTURE CT_GONE
FUNCTION CT_SUM 1 2
PROCEDURE CT_FAREWELL 0 0
