# A module whose library is not there.
MODULE MISSING
DESCRIPTION A module without its library
VERSION 1.0
SOURCE nowhere
BUILD_DATE Jan 01 2020
PROCEDURE MISSING_ROUTINE 0 0
