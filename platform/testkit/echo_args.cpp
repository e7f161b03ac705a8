// A stand-in program for the tests of running programs: prints each argument
// on a line of its own between brackets and exits with the status given by
// the environment variable ECHO_EXIT (0 by default).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::printf("[%s]\n", argv[i]);
    }
    const char* code = std::getenv("ECHO_EXIT");
    return code ? std::atoi(code) : 0;
}
