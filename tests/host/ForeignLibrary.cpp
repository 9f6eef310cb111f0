// A plain shared library: loadable, but no module.
extern "C" __attribute__((visibility("default"))) int ForeignLibraryAnswer() { return 42; }
