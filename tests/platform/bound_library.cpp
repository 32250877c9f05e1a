// A small library that the binding tests load by its Windows name ("WDTEST_BOUND.DLL").
extern "C" __attribute__((visibility("default"))) int AddNumbers(int a, int b) { return a + b; }
extern "C" __attribute__((visibility("default"))) void Remember(int value);
static int remembered = 0;
extern "C" __attribute__((visibility("default"))) void Remember(int value) { remembered = value; }
extern "C" __attribute__((visibility("default"))) int Remembered() { return remembered; }
