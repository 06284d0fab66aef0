# Not a module description: the MODULE line is missing.
DESCRIPTION nothing
