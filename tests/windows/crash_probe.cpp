// A program that crashes on purpose: the run must report it as failed, not as a success
// (which a debugger started by Wine can make of it).
#include <cstdio>

int main(int argc, char**) {
    std::puts("crashing now");
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    if (argc > 0) *nowhere = 1;
    return 0;
}
