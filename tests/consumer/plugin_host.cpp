// Calls into the shared object built from plugin.cpp, which alone knows of the library.
#include <cstdio>

extern "C" int plugin_round_trip(const char* digits, int exponent, char* out);

int main() {
    char text[32];
    const int n = plugin_round_trip("125", -3, text);
    std::printf("%.*s\n", n, text);
    return 0;
}
