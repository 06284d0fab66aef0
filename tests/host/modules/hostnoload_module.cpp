// A library without IDL_Load.
extern "C" __attribute__((visibility("default"))) int NotTheEntry() { return 1; }
